// The overlay on a real headless GLES2 context: real SDL event structures handed to processEvent,
// with no SDL window (the caller feeds everything) and with a window of SDL's dummy video driver
// (ImGui's SDL2 platform side), and what the frames then draw or claim.
#include "gl_context.h"
#include "gl_framebuffer.h"
#include "overlay.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

const float DT = 1.0f / 60.0f;

SDL_Event mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return e;
}

SDL_Event textInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// A window with a button and, when asked, a text field that takes the keyboard focus.
struct Panel {
    bool withField = false;
    char field[32] = "";
    int clicks = 0;

    void build() {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 150));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        if (ImGui::Button("press", ImVec2(120, 40))) {
            ++clicks;
        }
        if (withField) {
            if (!ImGui::IsAnyItemActive()) {
                ImGui::SetKeyboardFocusHere();
            }
            ImGui::InputText("field", field, sizeof field);
        }
        ImGui::End();
    }
};

class OverlayHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureGlContext();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        overlay = std::make_unique<Overlay>(nullptr);
    }
    void TearDown() override { overlay.reset(); }

    void frame(const std::function<void()>& build) {
        overlay->beginFrame(TEST_GL_WIDTH, TEST_GL_HEIGHT, DT);
        build();
        overlay->endFrameAndDraw();
    }

    std::unique_ptr<Overlay> overlay;
    Panel panel;
};

// Where the button sits: the window's corner plus its padding, well inside the 120 x 40 button.
const int BUTTON_X = 150;
const int BUTTON_Y = 130;

TEST_F(OverlayHeadless, TheMouseOverItsWindowIsClaimedAndElsewhereIsNot) {
    frame([&] { panel.build(); });
    EXPECT_FALSE(overlay->processEvent(mouseMotion(700, 450)));
    frame([&] { panel.build(); });
    EXPECT_FALSE(overlay->processEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 700, 450)));
    EXPECT_FALSE(overlay->processEvent(mouseButton(SDL_MOUSEBUTTONUP, 700, 450)));
    frame([&] { panel.build(); });

    overlay->processEvent(mouseMotion(BUTTON_X, BUTTON_Y));
    frame([&] { panel.build(); }); // the hovered window is judged at the frame's start
    EXPECT_TRUE(overlay->processEvent(mouseButton(SDL_MOUSEBUTTONDOWN, BUTTON_X, BUTTON_Y)));
    EXPECT_TRUE(overlay->processEvent(mouseButton(SDL_MOUSEBUTTONUP, BUTTON_X, BUTTON_Y)));
    // Press and release between two frames are still a click.
    frame([&] { panel.build(); });
    frame([&] { panel.build(); });
    EXPECT_EQ(panel.clicks, 1);
}

TEST_F(OverlayHeadless, KeysGoToTheProgramUntilATextFieldHasTheFocus) {
    frame([&] { panel.build(); });
    EXPECT_FALSE(overlay->processEvent(key(SDL_KEYDOWN, SDL_SCANCODE_H)));
    EXPECT_FALSE(overlay->processEvent(key(SDL_KEYUP, SDL_SCANCODE_H)));
    EXPECT_FALSE(overlay->processEvent(textInput("h")));

    panel.withField = true;
    for (int i = 0; i < 3; ++i) {
        frame([&] { panel.build(); });
    }
    EXPECT_TRUE(overlay->processEvent(textInput("ab")));
    frame([&] { panel.build(); });
    EXPECT_STREQ(panel.field, "ab");
    EXPECT_TRUE(overlay->processEvent(key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)));
    frame([&] { panel.build(); });
    EXPECT_TRUE(overlay->processEvent(key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE)));
    frame([&] { panel.build(); });
    EXPECT_STREQ(panel.field, "a");
}

TEST_F(OverlayHeadless, DrawsOverTheBoundTargetAtTheSurfaceSize) {
    GlFramebuffer target(1280, 720); // left bound
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay->beginFrame(1280, 720, DT);
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(1250, 700), ImVec2(1280, 720),
                                                  IM_COL32(0, 255, 0, 255));
    overlay->endFrameAndDraw();
    EXPECT_EQ(readPixel(1265, 10), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(1249, 10), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(OverlayHeadless, WritesNoSettingsFile) {
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
}

// SDL's dummy video driver makes a real SDL window without any display, enough for ImGui's SDL2
// platform side: its size in points, its key handling.
TEST(OverlayWithSdlWindow, FollowsTheWindowsSizeAndTakesKeysThroughThePlatformSide) {
    ensureGlContext();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("overlay", 0, 0, 640, 360, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        Overlay overlay(window);
        Panel panel;
        panel.withField = true;
        for (int i = 0; i < 3; ++i) {
            overlay.beginFrame(1280, 720, DT);
            EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640.0f);
            EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 360.0f);
            EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2.0f);
            panel.build();
            overlay.endFrameAndDraw();
        }
        EXPECT_TRUE(overlay.processEvent(textInput("z")));
        overlay.beginFrame(1280, 720, DT);
        panel.build();
        overlay.endFrameAndDraw();
        EXPECT_STREQ(panel.field, "z");
        EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
