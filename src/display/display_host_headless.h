// The headless display host: no display and no X server. EGL runs on Mesa's surfaceless platform and
// draws into a pbuffer of the default picture size, never shown; SDL still comes up (dummy video
// driver) for its events, timer and audio. Main thread only.
#pragma once

#include "display_host.h"

class DisplayHostHeadless : public DisplayHost {
  public:
    static constexpr int WIDTH = 960;
    static constexpr int HEIGHT = 540;

    DisplayHostHeadless(); // sets SDL's video driver hint; SDL_Init comes after

    void open() override {}
    void close() override {}
    bool getDisplaySize(int& width, int& height) const override;
    EGLDisplay getEglDisplay() const override;
    EGLint getSurfaceType() const override;
    EGLSurface createSurface(EGLDisplay display, EGLConfig config) const override;
};
