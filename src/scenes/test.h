// The smallest scene: "fs.frag" drawn over the whole target, its u_test fed by the track "test".
// Not in the demo's scene list; adding it there is all it takes to show it. GL thread only.
#pragma once

#include "drawable.h"
#include "shader.h"

class Demo;

class ScTest : public Drawable {
  public:
    explicit ScTest(const Demo& demo);
    void draw() const override; // into the bound framebuffer; sets no state and binds no texture

  private:
    Shader shader;
};
