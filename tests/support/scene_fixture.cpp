// The scene fixture: a scene's files into the data folder, and the framebuffer a scene is drawn
// into as the frame composition does it.
#include "scene_fixture.h"

#include <GLES2/gl2.h>

void SceneTest::writeFiles(const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [name, contents] : files) {
        folder.writeFile(name, contents);
    }
}

GlFramebuffer& SceneTest::sceneTarget() {
    if (!framebuffer) {
        framebuffer = std::make_unique<GlFramebuffer>(960, 540);
    }
    framebuffer->bind();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return *framebuffer;
}
