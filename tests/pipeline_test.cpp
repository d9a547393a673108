// The post-processing pipeline and the mixer on a real headless GLES2 context: colour stages, and
// a last stage that shows what it finds on texture units 0 to 3, one strip each.
#include "demo_fixture.h"

#include "gl_context.h"
#include "gl_framebuffer.h"
#include "mixer.h"
#include "pipeline.h"
#include "shader.h"

#include <algorithm>

namespace {
const Rgba _sentinel = {255, 0, 255, 255}; // on units 0 to 3 before the pipeline draws

Rgba stageColour(int j) {
    return {static_cast<uint8_t>(40 + 30 * j), static_cast<uint8_t>(250 - 30 * j), static_cast<uint8_t>(15 * j), 255};
}

std::string glsl(const Rgba& c) {
    auto f = [](uint8_t v) { return std::to_string(v) + ".0 / 255.0"; };
    return "vec4(" + f(c[0]) + ", " + f(c[1]) + ", " + f(c[2]) + ", " + f(c[3]) + ")";
}

std::string colourStage(const Rgba& c) {
    return "#version 100\nprecision highp float;\nvoid main() { gl_FragColor = " + glsl(c) + "; }\n";
}

// Strips of 200 pixels show u_f1 to u_f4; the last 160 pixels are left out, so the target's
// clear shows there.
const char _reader[] = "#version 100\n"
                       "precision highp float;\n"
                       "uniform sampler2D u_f1, u_f2, u_f3, u_f4;\n"
                       "varying vec4 v_pos;\n"
                       "void main() {\n"
                       "  vec2 uv = v_pos.xy * 0.5 + 0.5;\n"
                       "  float s = gl_FragCoord.x / 200.0;\n"
                       "  if (s < 1.0) gl_FragColor = texture2D(u_f1, uv);\n"
                       "  else if (s < 2.0) gl_FragColor = texture2D(u_f2, uv);\n"
                       "  else if (s < 3.0) gl_FragColor = texture2D(u_f3, uv);\n"
                       "  else if (s < 4.0) gl_FragColor = texture2D(u_f4, uv);\n"
                       "  else discard;\n"
                       "}\n";

class PipelineTest : public DemoTest {
  protected:
    void SetUp() override {
        startDemo();
        glBindBuffer(GL_ARRAY_BUFFER, 0); // the square is read from client memory
        for (int unit = 0; unit < 4; ++unit) {
            GlTexture::useUnit(static_cast<unsigned>(unit));
            sentinels.emplace_back(1, 1, GL_RGBA, GL_NEAREST, GL_REPEAT, GL_TEXTURE_2D);
            sentinels.back().setTexSubImage2D(0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, _sentinel.data());
        }
    }
    // The target filled with yellow, the clear colour blue: the pipeline's own clear shows blue.
    GLint prepareTarget(const GlFramebuffer& target) {
        target.bind();
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        for (unsigned unit = 0; unit < 4; ++unit) {
            GlTexture::useUnit(unit);
            sentinels[unit].bind();
        }
        GlTexture::useUnit(5);
        return getInteger(GL_FRAMEBUFFER_BINDING);
    }

    std::vector<GlTexture> sentinels;
};
} // namespace

TEST_F(PipelineTest, EachStageFindsTheOutputsOfUpToFourStagesBeforeIt) {
    GlFramebuffer target(demo->getWidth(), demo->getHeight());
    for (int n : {1, 2, 3, 6}) {
        std::vector<std::unique_ptr<Shader>> stages;
        for (int j = 0; j < n - 1; ++j) {
            stages.push_back(std::make_unique<Shader>(*demo, colourStage(stageColour(j))));
        }
        stages.push_back(std::make_unique<Shader>(*demo, _reader));
        Pipeline pipeline(*demo);
        for (const auto& stage : stages) {
            pipeline.addStage(stage.get());
        }
        const GLint targetId = prepareTarget(target);
        pipeline.draw();

        EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), targetId) << n << " stages: the target stays bound";
        const int touched = std::min(n - 1, 4);
        EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), touched > 0 ? GL_TEXTURE0 + touched - 1 : GL_TEXTURE5)
            << n << " stages";
        for (int unit = 0; unit < 4; ++unit) {
            const int source = n - 2 - unit;
            const Rgba expected = source >= 0 ? stageColour(source) : _sentinel;
            EXPECT_EQ(readPixel(200 * unit + 100, 270), expected) << n << " stages, unit " << unit;
        }
        EXPECT_EQ(readPixel(900, 270), (Rgba{0, 0, 255, 255})) << n << " stages: the target is cleared first";
    }
}

TEST_F(PipelineTest, ASmallerStageFillsItsOwnTargetAndTheLastStageTheCallersViewport) {
    GlFramebuffer target(demo->getWidth(), demo->getHeight());
    // Red: 0..1 across the viewport, which must be the small target's; green: its odd columns, so
    // that reading between two texels shows the filter (and a full-size target would be read at
    // its texels' centres, never between).
    Shader half(*demo, "#version 100\nprecision highp float;\nvarying vec4 v_pos;\n"
                       "void main() {\n"
                       "  gl_FragColor = vec4(v_pos.x * 0.5 + 0.5, mod(floor(gl_FragCoord.x), 2.0), 0.0, 1.0);\n"
                       "}\n");
    Shader last(*demo, _reader);
    const struct {
        GLint filter;
        bool between; // whether the last stage sees values between two of the small stage's columns
    } cases[] = {{GL_LINEAR, true}, {GL_NEAREST, false}};
    for (const auto& c : cases) {
        Pipeline pipeline(*demo);
        pipeline.addStage(&half, {2, 2, c.filter});
        pipeline.addStage(&last);
        prepareTarget(target);
        glViewport(0, 0, demo->getWidth(), demo->getHeight());
        pipeline.draw();

        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], demo->getWidth()) << "the caller's viewport is back";
        EXPECT_EQ(viewport[3], demo->getHeight()) << "the caller's viewport is back";
        // Pixel x of the target reads the small stage at x / 2: red about x / 960. Row 500 lies
        // outside the small viewport: the last stage drew there only if the caller's came back.
        for (int x : {10, 100, 190}) {
            const Rgba pixel = readPixel(x, 500);
            EXPECT_NEAR(pixel[0], (x + 0.5) / 960.0 * 255, 2.0) << "pixel " << x << ", filter " << c.filter;
            const bool between = pixel[1] > 20 && pixel[1] < 235;
            EXPECT_EQ(between, c.between) << "pixel " << x << " green " << int(pixel[1]) << ", filter " << c.filter;
        }
    }
}

TEST_F(PipelineTest, WithoutStagesDrawChangesNothing) {
    GlFramebuffer target(demo->getWidth(), demo->getHeight());
    Pipeline pipeline(*demo);
    const GLint targetId = prepareTarget(target);
    pipeline.draw();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), targetId);
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(readPixel(100, 270), (Rgba{255, 255, 0, 255}));
}

TEST_F(PipelineTest, MixerDrawsExactlyWhatTheFirstDraws) {
    GlFramebuffer target(demo->getWidth(), demo->getHeight());
    Shader first(*demo, "#version 100\nprecision highp float;\nvarying vec4 v_pos;\n"
                        "void main() { gl_FragColor = vec4(v_pos.xy * 0.5 + 0.5, 0.25, 1.0); }\n");
    Shader second(*demo, colourStage({9, 99, 199, 255}));
    target.bind();
    glClear(GL_COLOR_BUFFER_BIT);
    first.draw();
    const std::vector<uint8_t> expected = readPicture();
    for (float mix : {0.0f, 0.5f, 1.0f}) {
        glClear(GL_COLOR_BUFFER_BIT);
        Mixer().draw(first, second, mix);
        EXPECT_TRUE(readPicture() == expected) << "mix " << mix;
    }
}
