/*
 * Renders a chain of passes in which later stages read what earlier ones drew. Appending a stage
 * creates the framebuffer of the stage before it, so n stages own n - 1 framebuffers. The draw
 * fills these in order, offering each stage the newest results as textures, then returns to the
 * framebuffer found on entry for the final pass.
 */
#include "pipeline.h"

#include "debug.h"
#include "demo.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <string>

namespace {
// Rounding up keeps a positive size from reaching 0: 1281 by 2 gives 641, and 1 by 4 gives 1.
int divided(int size, int divisor) { return (size + divisor - 1) / divisor; }
} // namespace

Pipeline::Pipeline(const Demo& demo) : demo(demo) {}

void Pipeline::addStage(const Drawable* stage, StageTarget target) {
    if (target.widthDivisor < 1 || target.heightDivisor < 1) {
        die("Pipeline: a stage's divisors must be at least 1");
    }
    stages.push_back(stage);
    targets.push_back(target);
    if (stages.size() >= 2) {
        // The previous stage's own target sizes its framebuffer; the new stage's target waits
        // until another stage follows.
        const StageTarget& before = targets[stages.size() - 2];
        framebuffers.emplace_back(divided(demo.getWidth(), before.widthDivisor),
                                  divided(demo.getHeight(), before.heightDivisor), before.filter);
    }
}

void Pipeline::bindTextures(int count) const {
    const int units = std::min(count, 4);
    for (int k = 0; k < units; ++k) {
        GlTexture::useUnit(static_cast<unsigned>(k));
        // With count 6, units 0 to 3 get framebuffers 5, 4, 3 and 2.
        framebuffers[static_cast<size_t>(count - 1 - k)].getTexture().bind();
    }
}

void Pipeline::draw() const {
    const int n = static_cast<int>(stages.size());
    if (n == 0) {
        return;
    }
    GLint target = 0;
    // Read before the loop, whose binds replace the caller's framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    CHK();
    bool resized = false;
    for (int j = 0; j < n - 1; ++j) {
        const GlFramebuffer& framebuffer = framebuffers[static_cast<size_t>(j)];
        framebuffer.bind();
        CHK_WITH(" i=", j);
        // A full-size stage keeps the caller's viewport, as it always has.
        const StageTarget& size = targets[static_cast<size_t>(j)];
        if (size.widthDivisor != 1 || size.heightDivisor != 1) {
            glViewport(0, 0, framebuffer.getTexture().getWidth(), framebuffer.getTexture().getHeight());
            resized = true;
        } else if (resized) {
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            resized = false;
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        CHK_WITH(" i=", j);
        // Stage j gets framebuffers below j only, never the one it is drawing into; stage 0 gets
        // none.
        bindTextures(j);
        CHK_WITH(" i=", j);
        stages[static_cast<size_t>(j)]->draw();
        CHK_WITH(" i=", j);
    }
    if (resized) {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // Cleared before the last stage: whatever the caller drew into the target beforehand is lost.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindTextures(n - 1);
    stages[static_cast<size_t>(n - 1)]->draw();
}
