// A GoogleTest fixture for drawing one scene on a real Demo: the scene framebuffer the frame
// composition draws a scene into, made on first use, and the scene's shader files written into the
// demo's data folder.
#pragma once

#include "demo_fixture.h"
#include "gl_framebuffer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SceneTest : public DemoTest {
  protected:
    // Writes each (file name, contents) into the data folder.
    void writeFiles(const std::vector<std::pair<std::string, std::string>>& files) const;
    // The 960 x 540 scene framebuffer, bound, with the blend function the composition sets.
    GlFramebuffer& sceneTarget();

  private:
    std::unique_ptr<GlFramebuffer> framebuffer; // destroyed before the Demo
};
