// The display host layer: what the window needs from the machine before EGL takes over — start-up
// and shut-down, the display's size, and a native surface that EGL accepts. It draws nothing and
// knows no GL; the window drives it in a fixed order. Main thread only.
#pragma once

#include <EGL/egl.h>

#include <memory>

struct SDL_Window;

enum class DisplayBackend {
    OnScreen, // a full-screen SDL2 window on the current X11 desktop
    Headless, // no display at all: Mesa's surfaceless EGL platform and a pbuffer
};

const char* displayBackendName(DisplayBackend backend); // the platform named in the banner

class DisplayHost {
  public:
    // Made before SDL_Init, so that a backend can steer which SDL drivers come up.
    // windowWidth and windowHeight above 0 ask the on-screen host for a resizable window of that
    // size instead of the full screen; the headless host ignores them.
    static std::unique_ptr<DisplayHost> create(DisplayBackend backend, int windowWidth = 0, int windowHeight = 0);
    virtual ~DisplayHost() = default;

    virtual void open() = 0;  // after SDL_Init; ends the process through die when there is no display
    virtual void close() = 0; // releases what open made; harmless when repeated
    virtual bool getDisplaySize(int& width, int& height) const = 0; // false when the size is unknown
    virtual EGLDisplay getEglDisplay() const = 0;                   // EGL_NO_DISPLAY on failure
    virtual EGLint
    getSurfaceType() const = 0; // EGL_SURFACE_TYPE the configuration needs, 0 for EGL's default
    virtual EGLSurface createSurface(EGLDisplay display,
                                     EGLConfig config) const = 0; // EGL_NO_SURFACE on failure
    virtual SDL_Window* getSdlWindow() const { return nullptr; } // null where the host has no SDL window
};
