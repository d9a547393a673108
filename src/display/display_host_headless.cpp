#include "display_host_headless.h"

#include <EGL/eglext.h>
#include <SDL.h>

DisplayHostHeadless::DisplayHostHeadless() {
    // The dummy video driver needs no server, yet keeps the event queue, so SDL_INIT_EVERYTHING
    // still succeeds as a whole and the audio subsystem comes up with it.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
}

bool DisplayHostHeadless::getDisplaySize(int& width, int& height) const {
    width = WIDTH;
    height = HEIGHT;
    return true;
}

EGLDisplay DisplayHostHeadless::getEglDisplay() const {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

EGLint DisplayHostHeadless::getSurfaceType() const {
    return EGL_PBUFFER_BIT;
}

EGLSurface DisplayHostHeadless::createSurface(EGLDisplay display, EGLConfig config) const {
    const EGLint attribs[] = {EGL_WIDTH, WIDTH, EGL_HEIGHT, HEIGHT, EGL_NONE};
    return eglCreatePbufferSurface(display, config, attribs);
}
