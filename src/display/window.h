// The display: SDL, the display host, EGL and a current GL ES 2.0 context; input events one per
// buffer swap; the picture kept at 960 x 540 whatever the display's size. It owns no GL object of
// the rest of the system and draws nothing of its own but the scaling pass. Main thread only.
#pragma once

#include "bindable.h"
#include "display_host.h"

#include <EGL/egl.h>
#include <SDL_events.h>

#include <memory>

class DisplayHostScaler;

class Window : public Bindable {
  public:
    explicit Window(DisplayBackend backend = DisplayBackend::OnScreen);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void open();                  // SDL, the display host, EGL; called once, by the constructor
    void bind() const override;   // the 960 x 540 screen as render target; the viewport is left alone
    bool swapBuffers() const;     // presents, takes at most one event; false on quit or Escape
    void restoreViewport() const; // viewport (0, 0, width, height)
    const SDL_Event& getEvents() const { return event; } // the event last taken by swapBuffers
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    SDL_Window* getSdlWindow() const; // the host's SDL window; null for the headless host
    void close(); // ends the display host and SDL; the EGL context stays

  private:
    int width;
    int height;
    DisplayBackend backend;
    std::unique_ptr<DisplayHost> host;
    int displayWidth = 0; // the display's own size, as the host reports it
    int displayHeight = 0;
    EGLContext context = EGL_NO_CONTEXT;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    mutable SDL_Event event{};                 // starts out empty (type 0)
    std::unique_ptr<DisplayHostScaler> scaler; // only where the surface is not 960 x 540
};
