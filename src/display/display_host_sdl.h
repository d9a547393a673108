// The on-screen display host: a full-screen SDL2 window (or, when asked, a resizable window of a given
// size) on whatever SDL's video driver drives — an X11 or Wayland desktop, or the console through
// KMS/DRM — with SDL's own GL ES 2.0 context, which SDL also presents (on the console its swap is the
// page flip). The driver is SDL's choice, or SDL_VIDEODRIVER's. It does not scale anything itself.
// Main thread only.
#pragma once

#include "display_host.h"

struct SDL_Window;

class DisplayHostSdl : public DisplayHost {
  public:
    // Sets SDL's hints; SDL_Init comes after. A size above 0 makes a resizable window.
    explicit DisplayHostSdl(int windowWidth = 0, int windowHeight = 0);
    ~DisplayHostSdl() override;
    DisplayHostSdl(const DisplayHostSdl&) = delete;
    DisplayHostSdl& operator=(const DisplayHostSdl&) = delete;

    static void setHints();                              // what must be set before SDL's video comes up
    static const char* platformName(const char* driver); // "X11" for SDL's "x11", and so on
    // SDL's current video driver where it can show the demo, else null: with no driver asked for,
    // SDL's own order ends in drivers that show nothing (offscreen, dummy), which mean no display.
    static const char* getShowingDriver();

    void open() override;
    void close() override;
    bool getDisplaySize(int& width, int& height) const override;
    void getSurfaceSize(int& width, int& height) const override;
    void swap() const override;
    SDL_Window* getSdlWindow() const override { return window; }

  private:
    int windowWidth;
    int windowHeight;
    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
};
