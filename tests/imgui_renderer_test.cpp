// ImGuiRenderer against a real headless GLES2 context: ImGui frames with shapes at known places in
// known colours, read back pixel by pixel from the window's pbuffer and from a larger offscreen
// target, and the GL state the renderer promises to leave behind.
#include "gl_context.h"
#include "gl_framebuffer.h"
#include "gl_texture.h"
#include "imgui_renderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const Rgba BACKGROUND{10, 20, 30, 255};
const ImU32 RECT_COLOUR = IM_COL32(200, 40, 120, 255);
const Rgba RECT_PIXEL{200, 40, 120, 255};

// An ImGui context of its own and the renderer on its atlas, for one test.
class ImGuiRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureGlContext();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, TEST_GL_WIDTH, TEST_GL_HEIGHT);
        context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        renderer = std::make_unique<ImGuiRenderer>(*ImGui::GetIO().Fonts);
    }
    void TearDown() override {
        renderer.reset();
        ImGui::DestroyContext(context);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, TEST_GL_WIDTH, TEST_GL_HEIGHT);
    }

    // One frame of displayWidth x displayHeight points at the given scale: `build` adds what is
    // drawn, then the frame is rendered into the bound framebuffer.
    void drawFrame(float displayWidth, float displayHeight, float scale, const std::function<void()>& build) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(displayWidth, displayHeight);
        io.DisplayFramebufferScale = ImVec2(scale, scale);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        build();
        ImGui::Render();
        renderer->render(*ImGui::GetDrawData());
    }

    ImGuiContext* context = nullptr;
    std::unique_ptr<ImGuiRenderer> renderer;
};

void clearTo(const Rgba& colour) {
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// ImGui counts rows from the top, glReadPixels from the bottom.
Rgba pixelAt(int x, int yFromTop, int framebufferHeight) {
    return readPixel(x, framebufferHeight - 1 - yFromTop);
}

// Each row: the target's size in pixels (0 x 0: the window's own pbuffer), the frame's size in
// points and scale, and a rectangle in points with the pixels it must cover.
struct TargetCase {
    const char* name;
    int width, height;
    float displayWidth, displayHeight, scale;
    ImVec2 rectMin, rectMax;      // points
    int left, top, right, bottom; // pixels covered, inclusive, rows from the top
};

const TargetCase TARGET_CASES[] = {
    {"Pbuffer960x540", 0, 0, 960, 540, 1, {100, 50}, {140, 80}, 100, 50, 139, 79},
    {"Surface1280x720", 1280, 720, 1280, 720, 1, {1200, 650}, {1270, 710}, 1200, 650, 1269, 709},
    {"Scale2Onto1280x720", 1280, 720, 640, 360, 2, {600, 330}, {630, 350}, 1200, 660, 1259, 699},
};

class ImGuiRendererTargets : public ImGuiRendererTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ImGuiRendererTargets, AFilledRectangleCoversExactlyItsPixelsInItsColour) {
    const TargetCase& c = GetParam();
    std::unique_ptr<GlFramebuffer> target;
    int height = TEST_GL_HEIGHT;
    if (c.width > 0) {
        target = std::make_unique<GlFramebuffer>(c.width, c.height); // left bound
        height = c.height;
    }
    clearTo(BACKGROUND);
    drawFrame(c.displayWidth, c.displayHeight, c.scale,
              [&] { ImGui::GetForegroundDrawList()->AddRectFilled(c.rectMin, c.rectMax, RECT_COLOUR); });

    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {
        {c.left, c.top, true},
        {c.right, c.top, true},
        {c.left, c.bottom, true},
        {c.right, c.bottom, true},
        {(c.left + c.right) / 2, (c.top + c.bottom) / 2, true},
        {c.left - 1, c.top, false},
        {c.right + 1, c.top, false},
        {c.left, c.top - 1, false},
        {c.left, c.bottom + 1, false},
        {c.right + 1, c.bottom + 1, false},
        {0, 0, false},
        {5, height - 1, false},
    };
    for (const Probe& p : probes) {
        const Rgba got = pixelAt(p.x, p.y, height);
        EXPECT_EQ(got, p.inside ? RECT_PIXEL : BACKGROUND)
            << "pixel (" << p.x << ", " << p.y << " from the top) is " << toString(got);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Targets, ImGuiRendererTargets, ::testing::ValuesIn(TARGET_CASES),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ImGuiRendererTest, AClipRectangleCutsWhatIsDrawnInsideIt) {
    clearTo(BACKGROUND);
    drawFrame(960, 540, 1, [] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->PushClipRect(ImVec2(220, 120), ImVec2(260, 150));
        list->AddRectFilled(ImVec2(200, 100), ImVec2(300, 200), RECT_COLOUR);
        list->PopClipRect();
    });
    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {
        {220, 120, true},  {259, 120, true},  {220, 149, true},  {259, 149, true},
        {219, 130, false}, {260, 130, false}, {230, 119, false}, {230, 150, false}, // the clip's edges
        {205, 105, false}, {295, 195, false}, // in the rectangle, outside the clip
    };
    for (const Probe& p : probes) {
        const Rgba got = pixelAt(p.x, p.y, TEST_GL_HEIGHT);
        EXPECT_EQ(got, p.inside ? RECT_PIXEL : BACKGROUND)
            << "pixel (" << p.x << ", " << p.y << " from the top) is " << toString(got);
    }
}

TEST_F(ImGuiRendererTest, TextComesFromTheFontAtlasAndStaysInItsBox) {
    clearTo(BACKGROUND);
    const char* text = "0:41.50 bar 8:0:3";
    ImVec2 size;
    const ImVec2 at(300, 200);
    drawFrame(960, 540, 1, [&] {
        size = ImGui::CalcTextSize(text);
        ImGui::GetForegroundDrawList()->AddText(at, IM_COL32(255, 255, 255, 255), text);
    });
    ASSERT_GT(size.x, 50.0f);
    const std::vector<uint8_t> picture = readPicture();
    int inked = 0;
    int bare = 0;
    int strayOutside = 0;
    for (int y = 0; y < TEST_GL_HEIGHT; ++y) {
        for (int x = 0; x < TEST_GL_WIDTH; ++x) {
            const size_t i = (static_cast<size_t>(TEST_GL_HEIGHT - 1 - y) * TEST_GL_WIDTH + x) * 4;
            const bool isBackground =
                Rgba{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]} == BACKGROUND;
            const bool inBox = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y;
            if (!inBox) {
                strayOutside += isBackground ? 0 : 1;
            } else if (isBackground) {
                ++bare;
            } else {
                ++inked;
            }
        }
    }
    // Glyphs are shapes: some of the box inked, much of it not, nothing outside.
    const int area = static_cast<int>(size.x) * static_cast<int>(size.y);
    EXPECT_GT(inked, area / 20) << "inked " << inked << " of " << area;
    EXPECT_GT(bare, area / 3) << "bare " << bare << " of " << area;
    EXPECT_EQ(strayOutside, 0);
}

TEST_F(ImGuiRendererTest, EachCommandSamplesItsOwnTexture) {
    // A 2 x 2 texture of one colour, drawn as an image: the pixels are the texture's, not the atlas's.
    GlTexture green(2, 2, GL_RGBA, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
    const uint8_t texels[16] = {30, 220, 60, 255, 30, 220, 60, 255, 30, 220, 60, 255, 30, 220, 60, 255};
    green.setTexSubImage2D(0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    clearTo(BACKGROUND);
    drawFrame(960, 540, 1, [&] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(10, 10), ImVec2(40, 40), RECT_COLOUR);
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(green.getId())), ImVec2(50, 10),
                       ImVec2(80, 40));
        list->AddRectFilled(ImVec2(90, 10), ImVec2(120, 40), RECT_COLOUR);
    });
    EXPECT_EQ(pixelAt(25, 25, TEST_GL_HEIGHT), RECT_PIXEL);
    EXPECT_EQ(pixelAt(65, 25, TEST_GL_HEIGHT), (Rgba{30, 220, 60, 255}));
    EXPECT_EQ(pixelAt(105, 25, TEST_GL_HEIGHT), RECT_PIXEL) << "the atlas is bound again after the image";
}

TEST_F(ImGuiRendererTest, TranslucentColourBlendsOverThePicture) {
    clearTo(Rgba{0, 0, 0, 255});
    drawFrame(960, 540, 1, [] {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(40, 40),
                                                      IM_COL32(255, 255, 255, 128));
    });
    const Rgba got = pixelAt(20, 20, TEST_GL_HEIGHT);
    // 255 * 128/255 over black, the alpha channel stays opaque; one step of rounding either way.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(got[ch], 128, 1) << toString(got);
    }
    EXPECT_EQ(got[3], 255) << toString(got);
}

TEST_F(ImGuiRendererTest, LeavesTheStateTheRestOfTheDemoCountsOn) {
    // A state unlike the renderer's own: odd viewport, another unit, blending to replace, depth
    // test and culling on, attribute 0 enabled as the effect shaders leave it, a buffer bound.
    GLint viewport[4] = {7, 9, 300, 200};
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glEnableVertexAttribArray(0);
    clearTo(BACKGROUND);
    drawFrame(960, 540, 1, [] {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(600, 400), ImVec2(620, 420), RECT_COLOUR);
        ImGui::GetForegroundDrawList()->AddText(ImVec2(600, 430), IM_COL32(255, 255, 255, 255), "state");
    });

    // Drawn whatever the viewport, culling and depth test were.
    EXPECT_EQ(pixelAt(610, 410, TEST_GL_HEIGHT), RECT_PIXEL);
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(getInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(getInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(getInteger(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(getInteger(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    for (GLuint attrib = 0; attrib < 3; ++attrib) {
        GLint enabled = -1;
        glGetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, attrib == 0 ? 1 : 0) << "attribute " << attrib;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glActiveTexture(GL_TEXTURE0);
    glDisableVertexAttribArray(0);
}

TEST_F(ImGuiRendererTest, AnEmptyOrZeroSizedFrameDrawsNothingAndChangesNoState) {
    clearTo(BACKGROUND);
    glViewport(1, 2, 3, 4);
    drawFrame(0, 0, 1, [] {});
    drawFrame(960, 540, 1, [] {});
    EXPECT_EQ(pixelAt(480, 270, TEST_GL_HEIGHT), BACKGROUND);
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), (std::vector<GLint>{1, 2, 3, 4}));
}

} // namespace
