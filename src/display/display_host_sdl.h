// The on-screen display host: a full-screen SDL2 window on the current desktop (or, when asked, a
// resizable window of a given size), whose X11 window is handed to EGL. SDL is forced onto its X11 driver (XWayland serves a Wayland desktop). It does not
// present or scale anything itself. Main thread only.
#pragma once

#include "display_host.h"

struct SDL_Window;

class DisplayHostSdl : public DisplayHost {
  public:
    // Sets SDL's video driver hint; SDL_Init comes after. A size above 0 makes a resizable window.
    explicit DisplayHostSdl(int windowWidth = 0, int windowHeight = 0);
    ~DisplayHostSdl() override;
    DisplayHostSdl(const DisplayHostSdl&) = delete;
    DisplayHostSdl& operator=(const DisplayHostSdl&) = delete;

    void open() override;
    void close() override;
    bool getDisplaySize(int& width, int& height) const override;
    EGLDisplay getEglDisplay() const override;
    EGLint getSurfaceType() const override;
    EGLSurface createSurface(EGLDisplay display, EGLConfig config) const override;
    SDL_Window* getSdlWindow() const override { return window; }

  private:
    int windowWidth;
    int windowHeight;
    SDL_Window* window = nullptr;
    void* x11Display = nullptr;        // SDL's own connection, shared with EGL
    EGLNativeWindowType x11Window = 0; // the X window id
};
