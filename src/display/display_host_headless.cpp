#include "display_host_headless.h"

#include "debug.h"

#include <EGL/eglext.h>
#include <SDL.h>

DisplayHostHeadless::DisplayHostHeadless() {
    // The dummy video driver needs no server, yet keeps the event queue, so SDL_INIT_EVERYTHING
    // still succeeds as a whole and the audio subsystem comes up with it.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
}

void DisplayHostHeadless::open() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr) {
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) {
        die("Failed to get EGL display.");
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        die("Failed to initialize EGL.");
    }
    const EGLint attribs[] = {EGL_RED_SIZE,     5, EGL_GREEN_SIZE,   6, EGL_BLUE_SIZE,         5,
                              EGL_ALPHA_SIZE,   8, EGL_DEPTH_SIZE,   8, EGL_STENCIL_SIZE,      8,
                              EGL_SAMPLE_BUFFERS, 0, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // No match at all is as fatal as a failed call: there would be no configuration to go on with.
    if (!eglChooseConfig(display, attribs, &config, 1, &configCount) || configCount < 1) {
        die("eglChooseConfig failed.");
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, WIDTH, EGL_HEIGHT, HEIGHT, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        die("Failed to get EGL back buffer.");
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        die("eglCreateContext failed.");
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        die("eglMakeCurrent failed.");
    }
}

bool DisplayHostHeadless::getDisplaySize(int& width, int& height) const {
    width = WIDTH;
    height = HEIGHT;
    return true;
}

void DisplayHostHeadless::getSurfaceSize(int& width, int& height) const {
    EGLint w = 0;
    EGLint h = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &w);
    eglQuerySurface(display, surface, EGL_HEIGHT, &h);
    width = w;
    height = h;
}

void DisplayHostHeadless::swap() const {
    eglSwapBuffers(display, surface);
}
