// The headless display host: no display and no X server. EGL runs on Mesa's surfaceless platform and
// draws into a pbuffer of the default picture size, never shown; SDL still comes up (dummy video
// driver) for its events, timer and audio. Main thread only.
#pragma once

#include "display_host.h"

#include <EGL/egl.h>

class DisplayHostHeadless : public DisplayHost {
  public:
    static constexpr int WIDTH = 960;
    static constexpr int HEIGHT = 540;

    DisplayHostHeadless(); // sets SDL's video driver hint; SDL_Init comes after

    void open() override;
    void close() override {} // the context stays until the process ends
    bool getDisplaySize(int& width, int& height) const override;
    void getSurfaceSize(int& width, int& height) const override;
    void swap() const override;

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};
