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
#include <cstdlib>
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

// The whole of the bound target, RGBA rows bottom up.
std::vector<uint8_t> readTarget(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A picture under the interface that is not one colour: bands cleared in turn.
void paintBands(int width, int height) {
    const Rgba bands[] = {{10, 20, 30, 255}, {200, 180, 40, 255}, {30, 140, 220, 255}, {250, 250, 250, 255}};
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 4; ++i) {
        glScissor(i * width / 4, 0, width / 4 + 1, height);
        clearTo(bands[i]);
    }
    glDisable(GL_SCISSOR_TEST);
}

// How far apart two pictures are: the largest difference of a channel, and where it is.
struct Difference {
    int largest = 0;
    int x = -1, y = -1;
};
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int diff = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        if (diff > d.largest) {
            d.largest = diff;
            d.x = static_cast<int>(i / 4) % width;
            d.y = static_cast<int>(i / 4) / width;
        }
    }
    return d;
}

// A window like the timeline's: opaque or not, with shapes, text, a child window scrolled within
// it, and a second window over part of it drawn after it; the foreground list draws a line that
// moves every frame, as the playhead does. `frame` moves that line.
struct CachedScene {
    float bgAlpha = 1.0f;
    float rectX = 100.0f; // the rectangle inside the cached window, in points from the window's left
    int frame = 0;

    void build(float width, float height) const {
        ImGui::SetNextWindowPos(ImVec2(0.0f, height * 0.4f));
        ImGui::SetNextWindowSize(ImVec2(width, height * 0.6f));
        ImGui::SetNextWindowBgAlpha(bgAlpha);
        ImGui::Begin("timeline  a title that may change###cached", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("keys 1-4  Enter value");
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        draw->AddRectFilled(ImVec2(rectX, at.y), ImVec2(rectX + 30.0f, at.y + 20.0f), RECT_COLOUR);
        draw->AddRectFilled(ImVec2(200.0f, at.y), ImVec2(260.0f, at.y + 20.0f), IM_COL32(255, 255, 255, 90));
        draw->AddLine(ImVec2(10.0f, at.y + 30.0f), ImVec2(width - 10.0f, at.y + 45.0f),
                      IM_COL32(90, 200, 90, 255), 1.5f);
        ImGui::Dummy(ImVec2(10.0f, 50.0f));
        ImGui::BeginChild("lanes", ImVec2(0.0f, 0.0f), true);
        for (int i = 0; i < 30; ++i) {
            ImGui::Text("lane %d  0.%03d", i, i * 37);
        }
        ImGui::SetScrollY(40.0f);
        ImGui::EndChild();
        ImGui::End();

        ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.5f));
        ImGui::SetNextWindowSize(ImVec2(width * 0.3f, height * 0.2f));
        ImGui::Begin("menu over it", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("delete track");
        ImGui::End();

        const float x = 300.0f + static_cast<float>(frame) * 7.0f;
        ImGui::GetForegroundDrawList()->AddLine(ImVec2(x, height * 0.4f), ImVec2(x, height),
                                                IM_COL32(255, 60, 60, 255), 2.0f);
    }
};

// Each row: the target (0 x 0: the pbuffer), the frame's size in points and its scale, the cached
// window's background alpha, and how far the cached picture may stray from the plain drawing.
struct CacheCase {
    const char* name;
    int width, height;
    float displayWidth, displayHeight, scale;
    float bgAlpha;
    int tolerance;
};

const CacheCase CACHE_CASES[] = {
    // Over an opaque background the picture is the same drawing; the software renderer may round
    // a blend into the pbuffer a step apart from one into a texture.
    {"OpaqueOnPbuffer", 0, 0, 960, 540, 1, 1.0f, 1},
    {"OpaqueScale2Onto1280x720", 1280, 720, 640, 360, 2, 1.0f, 1},
    // Translucent, premultiplied colour composes over the picture to within a step of rounding.
    {"TranslucentOnPbuffer", 0, 0, 960, 540, 1, 0.6f, 2},
};

class ImGuiRendererCache : public ImGuiRendererTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ImGuiRendererCache, TheKeptPictureDrawsThePixelsOfThePlainDrawingOnMissAndOnHit) {
    const CacheCase& c = GetParam();
    std::unique_ptr<GlFramebuffer> target;
    int width = TEST_GL_WIDTH, height = TEST_GL_HEIGHT;
    if (c.width > 0) {
        target = std::make_unique<GlFramebuffer>(c.width, c.height); // left bound
        width = c.width;
        height = c.height;
    }
    const GLint bound = getInteger(GL_FRAMEBUFFER_BINDING);
    glViewport(0, 0, width, height);
    CachedScene scene;
    scene.bgAlpha = c.bgAlpha;
    auto frame = [&] {
        paintBands(width, height);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        drawFrame(c.displayWidth, c.displayHeight, c.scale,
                  [&] { scene.build(c.displayWidth, c.displayHeight); });
        ++scene.frame;
        return readTarget(width, height);
    };
    frame(); // a new window settles its size in its first frame
    std::vector<std::vector<uint8_t>> plain;
    for (int i = 0; i < 2; ++i) {
        plain.push_back(frame());
    }
    scene.frame = 1; // again from the second frame: the same foreground line over each picture
    renderer->cacheWindow("###cached");
    const char* const passes[] = {"the first frame (drawn into the texture)",
                                  "the second (the texture reused)"};
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> cached = frame();
        const Difference d = compare(plain[static_cast<size_t>(i)], cached, width);
        EXPECT_LE(d.largest, c.tolerance) << passes[i] << " differs by " << d.largest << " at (" << d.x
                                          << ", " << d.y << " from the bottom)";
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[2], 0.75f) << "the clear colour is the caller's";
    }
    EXPECT_EQ(renderer->getCacheCounts().drawn, 1);
    EXPECT_EQ(renderer->getCacheCounts().reused, 1) << "the foreground line moved; the window did not";
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), bound) << "the caller's target is bound again";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImGuiRendererCache, ::testing::ValuesIn(CACHE_CASES),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ImGuiRendererTest, AChangeInTheCachedWindowRedrawsItsPicture) {
    CachedScene scene;
    auto frame = [&] {
        clearTo(BACKGROUND);
        drawFrame(960, 540, 1, [&] { scene.build(960, 540); });
    };
    frame();
    renderer->cacheWindow("###cached");
    frame();
    frame();
    ASSERT_EQ(renderer->getCacheCounts().drawn, 1);
    // The rectangle's row: below the window's title bar and its first line of text.
    const int rowY = static_cast<int>(540 * 0.4f) + 50;
    int y = -1;
    for (int row = static_cast<int>(540 * 0.4f); row < rowY + 20 && y < 0; ++row) {
        if (pixelAt(110, row, TEST_GL_HEIGHT) == RECT_PIXEL) {
            y = row;
        }
    }
    ASSERT_GE(y, 0) << "the rectangle is drawn at x 100";
    EXPECT_NE(pixelAt(150, y, TEST_GL_HEIGHT), RECT_PIXEL);

    scene.rectX = 140.0f;
    frame();
    EXPECT_EQ(renderer->getCacheCounts().drawn, 2);
    EXPECT_NE(pixelAt(110, y, TEST_GL_HEIGHT), RECT_PIXEL) << "the old place is the window's again";
    EXPECT_EQ(pixelAt(150, y, TEST_GL_HEIGHT), RECT_PIXEL) << "the rectangle is at its new place";

    // Without the window in the frame nothing is kept or drawn of it; back, it is drawn again.
    clearTo(BACKGROUND);
    drawFrame(960, 540, 1, [] {});
    EXPECT_EQ(pixelAt(150, y, TEST_GL_HEIGHT), BACKGROUND);
    frame();
    EXPECT_EQ(pixelAt(150, y, TEST_GL_HEIGHT), RECT_PIXEL);
    // ImGui settles a window that comes back over its first two frames; then it stays the same.
    frame();
    frame();
    const ImGuiRenderer::CacheCounts settled = renderer->getCacheCounts();
    frame();
    EXPECT_EQ(renderer->getCacheCounts().drawn, settled.drawn);
    EXPECT_EQ(renderer->getCacheCounts().reused, settled.reused + 1);
    EXPECT_EQ(pixelAt(150, y, TEST_GL_HEIGHT), RECT_PIXEL);
}

} // namespace
