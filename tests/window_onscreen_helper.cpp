// The window's on-screen backend on a real X server: a helper program of tests/window_xvfb_test.sh,
// which starts Xvfb, sets VELKRA_XVFB_SCREEN to its size ("1280x1024"), runs one case at a time,
// looks at the screen and sends real key events. Not a CTest entry; run without the script it fails.
#include "gl_context.h"
#include "window.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

// Xlib names its window type Window too; it is renamed here, where only SDL's record of the X
// window needs it.
#define Window X11Window
#include <SDL_syswm.h>
#undef Window

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

namespace {

struct Screen {
    int width = 0;
    int height = 0;
};

// The size of the Xvfb screen the script started; false outside the script.
bool xvfbScreen(Screen& screen) {
    const char* text = std::getenv("VELKRA_XVFB_SCREEN");
    return text != nullptr && std::sscanf(text, "%dx%d", &screen.width, &screen.height) == 2;
}

#define REQUIRE_XVFB(screen)                                                                                 \
    Screen screen;                                                                                           \
    if (!xvfbScreen(screen)) {                                                                               \
        GTEST_FAIL() << "needs the X server of tests/window_xvfb_test.sh";                                   \
    }

std::vector<GLint> getViewport() {
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

// Four coloured quadrants into whatever is bound: on screen red top left, green top right, blue
// bottom left, white bottom right (GL's rows count from the bottom).
void drawQuadrants() {
    struct Quadrant {
        int x, y;
        float r, g, b;
    };
    const Quadrant quadrants[] = {{0, 270, 1, 0, 0}, {480, 270, 0, 1, 0}, {0, 0, 0, 0, 1}, {480, 0, 1, 1, 1}};
    glEnable(GL_SCISSOR_TEST);
    for (const auto& q : quadrants) {
        glScissor(q.x, q.y, 480, 270);
        glClearColor(q.r, q.g, q.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

GLuint buildProgram() {
    const char* vs = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    GLuint v = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glCompileShader(v);
    GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(f);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

TEST(WindowOnScreen, KeepsA960x540ScreenOnTheLargerSurfaceAndTheScalingPassRestoresTheGlState) {
    REQUIRE_XVFB(screen);
    Window window;
    EXPECT_EQ(window.getWidth(), 960);
    EXPECT_EQ(window.getHeight(), 540);
    EGLint surfaceWidth = 0, surfaceHeight = 0;
    eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &surfaceWidth);
    eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_HEIGHT, &surfaceHeight);
    EXPECT_EQ(surfaceWidth, screen.width);
    EXPECT_EQ(surfaceHeight, screen.height);
    EXPECT_EQ(getViewport(), (std::vector<GLint>{0, 0, 960, 540}));
    const GLint target = getInteger(GL_FRAMEBUFFER_BINDING);
    EXPECT_NE(target, 0) << "the constructor leaves the 960 x 540 target bound";
    EXPECT_GT(getInteger(GL_DEPTH_BITS), 0);

    // The target is what bind() selects, and it keeps its picture across swaps.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window.bind();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), target);
    drawQuadrants();

    // Two rounds of foreign state: every capability on and off, an attribute array enabled with a
    // buffer behind it and disabled with client memory behind it.
    GLuint program = buildProgram();
    GLuint textures[2], buffers[2];
    glGenTextures(2, textures);
    glGenBuffers(2, buffers);
    static const float clientVertices[8] = {};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "capabilities on" : "capabilities off");
        const bool on = round == 0;
        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST}) {
            on ? glEnable(cap) : glDisable(cap);
        }
        glScissor(0, 0, 960, 540);
        glUseProgram(on ? program : 0);
        glActiveTexture(on ? GL_TEXTURE3 : GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[round]);
        glBindBuffer(GL_ARRAY_BUFFER, on ? buffers[0] : 0);
        glVertexAttribPointer(0, on ? 3 : 2, GL_FLOAT, GL_FALSE, on ? 12 : 0,
                              on ? reinterpret_cast<const void*>(8) : clientVertices);
        on ? glEnableVertexAttribArray(0) : glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, on ? buffers[1] : 0);
        glViewport(0, 0, 960, 540);

        EXPECT_TRUE(window.swapBuffers());

        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST}) {
            EXPECT_EQ(glIsEnabled(cap) == GL_TRUE, on) << "capability 0x" << std::hex << cap;
        }
        EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(on ? program : 0));
        EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), on ? GL_TEXTURE3 : GL_TEXTURE0);
        EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[round]));
        EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(on ? buffers[1] : 0));
        GLint enabled = -1, size = 0, stride = -1, buffer = -1;
        void* pointer = nullptr;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled != 0, on);
        EXPECT_EQ(size, on ? 3 : 2);
        EXPECT_EQ(stride, on ? 12 : 0);
        EXPECT_EQ(buffer, static_cast<GLint>(on ? buffers[0] : 0));
        EXPECT_EQ(pointer, on ? reinterpret_cast<void*>(8) : const_cast<float*>(clientVertices));
        EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), target);
        EXPECT_EQ(getViewport(), (std::vector<GLint>{0, 0, 960, 540}));
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glDisable(GL_SCISSOR_TEST);
    unsigned char pixel[4] = {};
    glReadPixels(100, 400, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{255, 0, 0}))
        << "the target still holds the quadrants after the swaps";
    glDeleteProgram(program);
    glDeleteTextures(2, textures);
    glDeleteBuffers(2, buffers);
}

// Shows the quadrants until an Escape key-down arrives, for the script to take screenshots of: full
// screen, or in a window of the size VELKRA_XVFB_WINDOW gives ("800x450"), which the script may resize.
TEST(WindowOnScreen, ShowsQuadrantsUntilEscape) {
    REQUIRE_XVFB(screen);
    Screen windowed;
    const char* size = std::getenv("VELKRA_XVFB_WINDOW");
    if (size != nullptr) {
        ASSERT_EQ(std::sscanf(size, "%dx%d", &windowed.width, &windowed.height), 2) << size;
    }
    Window window(DisplayBackend::OnScreen, windowed.width, windowed.height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int swaps = 0;
    bool running = true;
    while (running && std::chrono::steady_clock::now() < deadline) {
        window.bind();
        drawQuadrants();
        running = window.swapBuffers();
        if (++swaps == 3) {
            std::cout << "showing" << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // Xvfb has no refresh to wait for
    }
    EXPECT_FALSE(running) << "no Escape arrived";
}

// The script queues real key events while nothing polls, then creates the file named by
// VELKRA_XVFB_GO: each swap must take exactly the next event of SDL's queue.
TEST(WindowOnScreen, TakesQueuedRealKeyEventsOnePerSwap) {
    REQUIRE_XVFB(screen);
    const char* go = std::getenv("VELKRA_XVFB_GO");
    ASSERT_NE(go, nullptr);
    Window window;
    for (int i = 0; i < 3; ++i) {
        window.swapBuffers(); // the window's own events at mapping time
    }
    std::cout << "waiting" << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(go) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(go));

    // Bring what the server sent into SDL's queue until the Escape is there, then note the queue.
    std::vector<SDL_Event> queued;
    bool escapeQueued = false;
    while (!escapeQueued && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        queued.assign(256, SDL_Event{});
        int n = SDL_PeepEvents(queued.data(), 256, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        queued.resize(n > 0 ? static_cast<size_t>(n) : 0);
        for (const auto& e : queued) {
            escapeQueued = escapeQueued || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(escapeQueued);

    std::vector<SDL_Keycode> keys; // the key events in queue order, releases negated
    for (const auto& e : queued) {
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            keys.push_back(e.type == SDL_KEYDOWN ? e.key.keysym.sym : -e.key.keysym.sym);
        }
    }
    EXPECT_EQ(keys, (std::vector<SDL_Keycode>{SDLK_F1, -SDLK_F1, SDLK_F2, -SDLK_F2, SDLK_ESCAPE}));

    for (size_t i = 0; i < queued.size(); ++i) {
        const SDL_Event& e = queued[i];
        const bool stop = e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        EXPECT_EQ(window.swapBuffers(), !stop) << "swap " << i + 1;
        EXPECT_EQ(window.getEvents().type, e.type) << "swap " << i + 1 << " takes queued event " << i + 1;
        if (stop) {
            EXPECT_GE(i + 1, 5u) << "the Escape came behind four key events";
            break;
        }
    }
}

// A window manager's close button sends WM_DELETE_WINDOW to the window; here the test sends it
// itself through the X server. libX11 is loaded by name, as SDL does, since nothing links it.
TEST(WindowOnScreen, ClosingTheWindowIsAQuitRequest) {
    REQUIRE_XVFB(screen);
    Window window;
    SDL_Window* sdlWindow = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : SDL_GetWindowFromID(1);
    ASSERT_NE(sdlWindow, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdlWindow, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);

    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(xlib, nullptr);
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib, "XInternAtom"));
    auto sendEvent = reinterpret_cast<decltype(&XSendEvent)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(xlib, "XFlush"));
    ASSERT_TRUE(internAtom && sendEvent && flush);

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window.swapBuffers());
    }
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = info.info.x11.window;
    close.xclient.message_type = internAtom(info.info.x11.display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(internAtom(info.info.x11.display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(sendEvent(info.info.x11.display, info.info.x11.window, False, NoEventMask, &close), 0);
    flush(info.info.x11.display);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool running = true;
    while (running && std::chrono::steady_clock::now() < deadline) {
        running = window.swapBuffers();
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(window.getEvents().type, static_cast<Uint32>(SDL_QUIT));
    EXPECT_FALSE(window.swapBuffers()) << "the held quit request is judged again";
}

} // namespace
