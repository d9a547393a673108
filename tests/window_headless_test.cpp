// The window on its headless backend: a real GLES2 context on Mesa's surfaceless platform, pixels
// read back, SDL's real event queue fed with SDL_PushEvent.
#include "gl_context.h"
#include "headless_window.h"
#include "window.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// No display may be needed: the variables that would lead anything to one are gone for the
// whole test program. The audio driver is the silent one that every machine has.
class NoDisplayEnvironment : public ::testing::Environment {
  public:
    // GoogleTest calls this once, before the first test starts, so the variables are already as
    // wanted when a fixture or a test builds its Window and SDL picks its drivers.
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};
// The constant exists for its initialiser: it registers the environment while statics are set up,
// before main can start the tests. GoogleTest takes ownership of the object, so nothing here
// deletes it.
const auto* const _environment = ::testing::AddGlobalTestEnvironment(new NoDisplayEnvironment);

// Sets state to agree with type and derives the scancode from the keycode, as a real key event
// would carry both; the remaining fields stay zero. Any type but SDL_KEYDOWN gives SDL_RELEASED.
SDL_Event keyEvent(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return e;
}

SDL_Event plainEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

using WindowHeadless = HeadlessWindowTest;

TEST_F(WindowHeadless, OpensA960x540Es2ContextWithTheScreenBoundAndClearedToBlack) {
    EXPECT_EQ(window->getWidth(), 960);
    EXPECT_EQ(window->getHeight(), 540);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");

    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    EGLint surfaceWidth = 0, surfaceHeight = 0, configId = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &surfaceWidth);
    eglQuerySurface(display, surface, EGL_HEIGHT, &surfaceHeight);
    EXPECT_EQ(surfaceWidth, 960);
    EXPECT_EQ(surfaceHeight, 540);
    eglQuerySurface(display, surface, EGL_CONFIG_ID, &configId);
    // A surface reveals only the number of its config. Given EGL_CONFIG_ID, eglChooseConfig
    // ignores other attributes and returns the one config with that number, which the size queries
    // below need.
    const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, byId, &config, 1, &count));
    EGLint alpha = 0, depth = 0, stencil = 0;
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
    eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &stencil);
    EXPECT_GE(alpha, 8);
    EXPECT_GE(depth, 8);
    EXPECT_GE(stencil, 8);
    EGLint clientVersion = 0;
    eglQueryContext(display, eglGetCurrentContext(), EGL_CONTEXT_CLIENT_VERSION, &clientVersion);
    EXPECT_EQ(clientVersion, 2);
    // rfind with position 0 can match only at the very start, so the result is 0 for a string
    // beginning with "OpenGL ES" and npos otherwise.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).rfind("OpenGL ES", 0), 0u);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 960, 540}));
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0) << "a surface of the rendering size needs no offscreen target";
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    for (auto [x, y] : {std::pair{0, 0}, {959, 539}, {480, 270}}) {
        EXPECT_EQ(readPixel(x, y), (Rgba{0, 0, 0, 255})) << x << "," << y;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WindowHeadless, BindSelectsTheScreenAndLeavesTheViewportWhileRestoreViewportResetsIt) {
    // A framebuffer of the test's own and an unusual viewport come first, so that a bind() that
    // did nothing, or that reset the viewport too, would show.
    GLuint fbo = 0, tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glViewport(1, 2, 3, 4);

    window->bind();
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));

    window->unbind(); // does nothing
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);

    window->restoreViewport();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 960, 540}));
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

TEST_F(WindowHeadless, AnotherPictureSizeDrawsIntoATargetOfThatSizeWithinTheGlsLimit) {
    int maxWidth = 0, maxHeight = 0;
    window->getPictureSizeLimit(maxWidth, maxHeight);
    EXPECT_GE(maxWidth, 3840);
    EXPECT_GE(maxHeight, 2160);
    // The limit itself is taken by the GL as a texture and a renderbuffer; one past it is refused.
    GLuint tex = 0, renderbuffer = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // glGetError hands back one recorded error per call, so the loop empties what is left over and
    // the checks below see only the call just before them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // One side is 1 pixel so that the other can be tried at the limit without a huge allocation:
    // the texture tests the width, the renderbuffer the height.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, maxWidth, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "texture " << maxWidth;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 1, maxHeight);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "renderbuffer " << maxHeight;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, maxWidth + 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "texture " << maxWidth + 1;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 1, maxHeight + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "renderbuffer " << maxHeight + 1;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &tex);

    window->setPictureSize(1920, 1080);
    EXPECT_EQ(window->getWidth(), 1920);
    EXPECT_EQ(window->getHeight(), 1080);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_NE(framebuffer, 0) << "the 960 x 540 surface cannot hold the picture";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1920, 1080}));
    // This pixel lies outside the 960 x 540 surface, so its value can come only from the larger
    // target.
    EXPECT_EQ(readPixel(1919, 1079), (Rgba{0, 0, 0, 255})) << "cleared to black";
    // Red marks the target. After a detour to framebuffer 0, finding red again shows that bind()
    // returned to the same storage and did not clear it.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window->bind();
    EXPECT_EQ(readPixel(1919, 1079), (Rgba{255, 0, 0, 255})) << "bind selects the same target again";
    glViewport(1, 2, 3, 4);
    window->restoreViewport();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1920);

    window->setPictureSize(960, 540);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0) << "back at the surface's own size, the surface is the target";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WindowHeadless, ASwapOfThePbufferKeepsItsPicture) {
    // What the loading bar's tests rely on: the surface still holds the drawing after the swap.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour goes back to black before the swap, so a swap that cleared the surface
    // would leave black and fail the check for red.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(window->swapBuffers());
    EXPECT_EQ(readPixel(480, 270), (Rgba{255, 0, 0, 255}));
}

// Each row: the events queued before the first swap, then the result of each swap in turn.
struct HeldEventCase {
    const char* name;
    std::vector<SDL_Event> queued;
    // May be longer than queued: the extra swaps find the queue empty and judge the held event
    // again. One Escape press with three results means one swap that takes it and two that repeat
    // its false.
    std::vector<bool> results;
};

TEST_F(WindowHeadless, OneEventIsTakenPerSwapAndAnEmptyQueueJudgesTheHeldEventAgain) {
    // Row "Escape behind four events" queues five events and expects six results: swaps 1 to 4
    // take harmless events and return true, swap 5 takes the Escape and returns false, and swap 6
    // finds nothing new and returns false again.
    const std::vector<HeldEventCase> cases = {
        {"empty queue from the start", {}, {true, true}},
        {"Escape key-down, then nothing", {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE)}, {false, false, false}},
        {"Escape key-up", {keyEvent(SDL_KEYUP, SDLK_ESCAPE)}, {true, true}},
        {"another key down", {keyEvent(SDL_KEYDOWN, SDLK_a)}, {true}},
        {"quit request, then nothing", {plainEvent(SDL_QUIT)}, {false, false}},
        {"mouse motion", {plainEvent(SDL_MOUSEMOTION)}, {true}},
        {"Escape behind four events",
         {keyEvent(SDL_KEYDOWN, SDLK_a), keyEvent(SDL_KEYUP, SDLK_a), plainEvent(SDL_MOUSEMOTION),
          keyEvent(SDL_KEYDOWN, SDLK_SPACE), keyEvent(SDL_KEYDOWN, SDLK_ESCAPE)},
         {true, true, true, true, false, false}},
        {"Escape down then up: the release wins once taken",
         {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE), keyEvent(SDL_KEYUP, SDLK_ESCAPE)},
         {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window goes first. Assigning directly would build the new one before destroying
        // the old, whose destructor closes SDL and would take it away from the new window.
        window.reset();
        window = std::make_unique<Window>(DisplayBackend::Headless);
        // Pumping moves what start-up left with the driver into the queue, and the flush then
        // drops it, so that swap 1 meets the row's first event.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(window->getEvents().type, 0u) << "the held event starts out empty";
        for (SDL_Event e : c.queued) {
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        for (size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(window->swapBuffers(), c.results[i]) << "swap " << i + 1;
            if (i < c.queued.size()) {
                EXPECT_EQ(window->getEvents().type, c.queued[i].type)
                    << "swap " << i + 1 << " takes event " << i + 1;
            }
        }
    }
}

TEST_F(WindowHeadless, AnEventQueuedBetweenSwapsIsTakenByTheNextSwap) {
    // SDL2 can leave an end-of-poll marker in the queue after a poll; the next swap must still take
    // the real event behind it.
    for (int round = 0; round < 3; ++round) {
        // The release goes first because a round ends with the Escape press held: true from the
        // next swap shows that the new event replaced it.
        SDL_Event release = keyEvent(SDL_KEYUP, SDLK_ESCAPE);
        SDL_Event press = keyEvent(SDL_KEYDOWN, SDLK_ESCAPE);
        ASSERT_EQ(SDL_PushEvent(&release), 1);
        EXPECT_TRUE(window->swapBuffers()) << "round " << round;
        ASSERT_EQ(SDL_PushEvent(&press), 1);
        EXPECT_FALSE(window->swapBuffers()) << "round " << round;
    }
}

// Only a surface and a display both of the picture's size skip the scaling pass; a surface that
// a window manager has yet to grow to the display's size does not.
TEST_F(WindowHeadless, TheScalingPassIsLeftOutOnlyWhenSurfaceAndDisplayAreBoth960x540) {
    const struct {
        int surfaceWidth, surfaceHeight, displayWidth, displayHeight;
        // What needsScaler should answer. The last row has equal surface and display, 540x960, yet
        // expects true: agreeing with each other is not enough, both must be 960x540.
        bool scaled;
    } cases[] = {
        {960, 540, 960, 540, false},   {960, 540, 1920, 1080, true}, {960, 540, 960, 1080, true},
        {960, 540, 1920, 540, true},   {1920, 1080, 960, 540, true}, {1920, 1080, 1920, 1080, true},
        {960, 1080, 960, 540, true},   {540, 960, 540, 960, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window->needsScaler(c.surfaceWidth, c.surfaceHeight, c.displayWidth, c.displayHeight), c.scaled)
            << "surface " << c.surfaceWidth << "x" << c.surfaceHeight << ", display " << c.displayWidth << "x"
            << c.displayHeight;
    }
}

TEST_F(WindowHeadless, LeavesSdlAudioUsableForThePlayer) {
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // SDL_WasInit returns those of the asked flags that are up, so equality demands both, where a
    // test for non-zero would accept one.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_EVENTS), static_cast<Uint32>(SDL_INIT_TIMER | SDL_INIT_EVENTS));
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    // A null name means the default device and the first 0 playback. The last 0 allows no
    // deviation from want, so SDL converts if the hardware differs.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    ASSERT_NE(device, 0u) << SDL_GetError();
    SDL_CloseAudioDevice(device);
}

// An audio driver that does not exist fails SDL's audio, and only that: the display, its events
// and the timer stay up, so that the player is the one to say the audio device is missing.
TEST(WindowSubsystems, AFailingSubsystemTakesNoOtherDown) {
    // Set before the Window exists, since SDL reads it when audio starts. The fixture is not used
    // here because its window is already there when a test body begins.
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    {
        // The inner scope destroys this window before the driver name is put back, so the tests
        // that follow start SDL afresh with the silent driver.
        Window window(DisplayBackend::Headless);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER),
                  static_cast<Uint32>(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER));
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(WindowHeadless, CloseEndsSdlAndTheDestructorMayFollow) {
    window->close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    window.reset(); // closes a second time
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

} // namespace
