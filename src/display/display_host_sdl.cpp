#include "display_host_sdl.h"

#include "debug.h"

#include <EGL/eglext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdlib>
#include <iostream>

DisplayHostSdl::DisplayHostSdl(int windowWidth, int windowHeight) : windowWidth(windowWidth), windowHeight(windowHeight) {
    // EGL needs an X11 window from SDL; SDL's Wayland or KMS windows have no native handle that
    // this EGL set-up can take. The override beats an SDL_VIDEODRIVER variable in the environment.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
}

DisplayHostSdl::~DisplayHostSdl() {
    close();
}

namespace {

// The system's message stays as it is on standard output; this says what to do about it.
[[noreturn]] void failToOpen() {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "hint: velkra shows the demo on an X display"
              << (display == nullptr || *display == '\0' ? " and DISPLAY is not set"
                                                         : std::string(" and DISPLAY=") + display + " cannot be opened")
              << "; set DISPLAY to a running X server, or render frames without one with velkra-capture" << std::endl;
    die("Failed to open the display.");
}

} // namespace

void DisplayHostSdl::open() {
    // Full screen in the desktop's current mode. The window is also made exactly as large as the
    // display and placed on it, because the full-screen state is a request to a window manager,
    // and a bare X server (Xvfb, a kiosk) has none to carry it out.
    if (windowWidth > 0 && windowHeight > 0) {
        window = SDL_CreateWindow("velkra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                                  SDL_WINDOW_RESIZABLE);
    } else {
        SDL_Rect bounds{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 540};
        SDL_GetDisplayBounds(0, &bounds);
        window = SDL_CreateWindow("velkra", bounds.x, bounds.y, bounds.w, bounds.h,
                                  SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    }
    if (window == nullptr) {
        failToOpen();
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        failToOpen();
    }
    x11Display = info.info.x11.display;
    x11Window = static_cast<EGLNativeWindowType>(info.info.x11.window);
}

void DisplayHostSdl::close() {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

bool DisplayHostSdl::getDisplaySize(int& width, int& height) const {
    int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode;
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) < 0) {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

EGLDisplay DisplayHostSdl::getEglDisplay() const {
    // Named explicitly rather than left to EGL's guess of the default platform, and on SDL's own
    // connection, so that EGL draws into the window on the very server SDL opened it on.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr || x11Display == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_X11_EXT, x11Display, nullptr);
}

EGLint DisplayHostSdl::getSurfaceType() const {
    return 0;
} // EGL's default, a window surface

EGLSurface DisplayHostSdl::createSurface(EGLDisplay display, EGLConfig config) const {
    return eglCreateWindowSurface(display, config, x11Window, nullptr);
}
