#include "display_host_sdl.h"

#include "debug.h"

#include <SDL.h>

#include <glob.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <strings.h>

DisplayHostSdl::DisplayHostSdl(int windowWidth, int windowHeight)
    : windowWidth(windowWidth), windowHeight(windowHeight) {
    setHints();
}

DisplayHostSdl::~DisplayHostSdl() {
    close();
}

void DisplayHostSdl::setHints() {
    // On X11 the context comes from EGL, as on the console and on Wayland, not from GLX. A normal
    // priority: a setting in the environment still wins.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
}

const char* DisplayHostSdl::platformName(const char* driver) {
    if (driver == nullptr) {
        return "no display";
    }
    if (strcasecmp(driver, "x11") == 0) {
        return "X11";
    }
    if (strcasecmp(driver, "wayland") == 0) {
        return "Wayland";
    }
    if (strcasecmp(driver, "kmsdrm") == 0) {
        return "KMS/DRM console";
    }
    return driver;
}

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool hasDrmDevice() {
    glob_t found{};
    const bool any = glob("/dev/dri/card*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// Why no display came up, and the way out: one line.
std::string hintWithoutVideo(const std::string& error) {
    const std::string capture = ", or render frames without one with velkra-capture";
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string asked = hint != nullptr ? hint : "";
    if (strcasecmp(asked.c_str(), "kmsdrm") == 0 && !hasDrmDevice()) {
        return "SDL_VIDEODRIVER=kmsdrm plays on the console through a DRM device and there is none (no "
               "/dev/dri/card*); unset SDL_VIDEODRIVER to play on a desktop" + capture;
    }
    if (!asked.empty()) {
        return "SDL_VIDEODRIVER=" + asked + " cannot show the demo (" + error +
               "); unset it to let SDL pick a driver" + capture;
    }
    const std::string x11 = variable("DISPLAY");
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (!x11.empty()) {
        return "velkra shows the demo on an X display and DISPLAY=" + x11 +
               " cannot be opened; set DISPLAY to a running X server" + capture;
    }
    if (!wayland.empty()) {
        return "velkra shows the demo on a Wayland display and WAYLAND_DISPLAY=" + wayland +
               " cannot be opened; set it to a running compositor's socket" + capture;
    }
    if (hasDrmDevice()) {
        return "velkra found no desktop and cannot open the console's DRM device (" + error +
               "); add the user to the video, input and render groups" + capture;
    }
    return "velkra shows the demo on an X11 or Wayland desktop or on the console, and neither DISPLAY nor "
           "WAYLAND_DISPLAY is set and there is no DRM device; set DISPLAY to a running X server" + capture;
}

// The system's message stays as it is on standard output; standard error says what to do about it.
[[noreturn]] void failToOpen(const std::string& hint) {
    std::cerr << "hint: " << hint << std::endl;
    die("Failed to open the display.");
}

} // namespace

const char* DisplayHostSdl::getShowingDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return nullptr;
    }
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool chosenBySdl = asked == nullptr || *asked == '\0';
    if (chosenBySdl && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0)) {
        SDL_SetError("SDL found only its %s video driver", driver);
        return nullptr;
    }
    return driver;
}

void DisplayHostSdl::open() {
    const char* driver = getShowingDriver();
    if (driver == nullptr) {
        failToOpen(hintWithoutVideo(SDL_GetError()));
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A reference of our own to the GL driver, never given back: destroying the last GL window
    // would otherwise end EGL and unload Mesa's driver before the process ends, and what the driver
    // still holds then could no longer be told from a leak of ours.
    SDL_GL_LoadLibrary(nullptr);

    // Full screen in the desktop's current mode. The window is also made exactly as large as the
    // display and placed on it, because the full-screen state is a request to a window manager,
    // and a bare X server (Xvfb, a kiosk) has none to carry it out.
    if (windowWidth > 0 && windowHeight > 0) {
        window = SDL_CreateWindow("velkra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                                  windowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    } else {
        SDL_Rect bounds{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 540};
        SDL_GetDisplayBounds(0, &bounds);
        window = SDL_CreateWindow("velkra", bounds.x, bounds.y, bounds.w, bounds.h,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    }
    if (window == nullptr) {
        failToOpen(std::string("SDL's ") + driver + " video driver could not make a window for GL ES 2.0 (" +
                   SDL_GetError() + "); check that Mesa's EGL and GLES drivers are installed" +
                   ", or render frames without a display with velkra-capture");
    }
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        die("eglCreateContext failed.");
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        die("eglMakeCurrent failed.");
    }
    // One display refresh per swap: the swap paces the frame loop.
    SDL_GL_SetSwapInterval(1);
}

void DisplayHostSdl::close() {
    if (context != nullptr) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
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

void DisplayHostSdl::getSurfaceSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(window, &width, &height);
}

void DisplayHostSdl::swap() const {
    SDL_GL_SwapWindow(window);
}
