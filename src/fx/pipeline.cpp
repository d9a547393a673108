#include "pipeline.h"

#include "debug.h"
#include "demo.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <string>

Pipeline::Pipeline(const Demo& demo) : demo(demo) {}

void Pipeline::addStage(const Drawable* stage) {
    stages.push_back(stage);
    if (stages.size() >= 2) {
        framebuffers.emplace_back(demo.getWidth(), demo.getHeight());
    }
}

void Pipeline::bindTextures(int count) const {
    const int units = std::min(count, 4);
    for (int k = 0; k < units; ++k) {
        GlTexture::useUnit(static_cast<unsigned>(k));
        framebuffers[static_cast<size_t>(count - 1 - k)].getTexture().bind();
    }
}

void Pipeline::draw() const {
    const int n = static_cast<int>(stages.size());
    if (n == 0) {
        return;
    }
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    chk("src/pipeline", __LINE__);
    for (int j = 0; j < n - 1; ++j) {
        framebuffers[static_cast<size_t>(j)].bind();
        chk(__LINE__, "src/pipeline i=", j);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        chk(__LINE__, "src/pipeline i=", j);
        bindTextures(j);
        chk(__LINE__, "src/pipeline i=", j);
        stages[static_cast<size_t>(j)]->draw();
        chk(__LINE__, "src/pipeline i=", j);
    }
    // Cleared before the last stage: whatever the caller drew into the target beforehand is lost.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindTextures(n - 1);
    stages[static_cast<size_t>(n - 1)]->draw();
}
