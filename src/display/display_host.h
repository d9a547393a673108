// The display host layer: what the window needs from the machine — start-up and shut-down, the
// display's size, a surface with a current GL ES 2.0 context on it, and the buffer swap. It draws
// nothing and knows no GL beyond making the context; the window drives it in a fixed order. Main
// thread only.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

enum class DisplayBackend {
    OnScreen, // a full-screen SDL2 window on whatever SDL's video driver drives: X11, Wayland, the console
    Headless, // no display at all: Mesa's surfaceless EGL platform and a pbuffer
};

// Brings up SDL's video for the backend, as the window would, and names the platform for the banner:
// the video driver SDL chose on screen ("Linux (X11)", "Linux (Wayland)", "Linux (KMS/DRM console)"),
// "Linux (no display)" when none came up; the window reports that failure when it opens.
std::string startDisplayPlatform(DisplayBackend backend);

class DisplayHost {
  public:
    // Made before SDL_Init, so that a backend can steer which SDL drivers come up.
    // windowWidth and windowHeight above 0 ask the on-screen host for a resizable window of that
    // size instead of the full screen; the headless host ignores them.
    static std::unique_ptr<DisplayHost> create(DisplayBackend backend, int windowWidth = 0,
                                               int windowHeight = 0);
    virtual ~DisplayHost() = default;

    // After SDL_Init: the surface and a GL ES 2.0 context current on this thread; ends the process
    // through die when there is no display or no context.
    virtual void open() = 0;
    virtual void close() = 0; // releases what open made; harmless when repeated
    virtual bool getDisplaySize(int& width, int& height) const = 0; // false when the size is unknown
    virtual void getSurfaceSize(int& width, int& height) const = 0; // the surface's pixels as they are now
    virtual void swap() const = 0; // presents the back buffer, at most once per display refresh
    virtual SDL_Window* getSdlWindow() const { return nullptr; } // null where the host has no SDL window
};
