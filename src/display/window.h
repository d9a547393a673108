// The display: SDL, the display host and its current GL ES 2.0 context; input events one per buffer
// swap; the picture kept at 960 x 540 (or setPictureSize's) whatever the display's size. It owns no GL
// object of the rest of the system and draws nothing of its own but the scaling pass. Main thread only.
#pragma once

#include "bindable.h"
#include "display_host.h"
#include "picture_fit.h"

#include <SDL_events.h>

#include <functional>
#include <memory>

class DisplayHostScaler;

class Window : public Bindable {
  public:
    // The picture's size unless setPictureSize says otherwise; the demo's look is composed at it.
    static constexpr int DEFAULT_WIDTH = 960;
    static constexpr int DEFAULT_HEIGHT = 540;

    // windowWidth and windowHeight above 0: a resizable window of that size (with the cursor shown)
    // instead of the full screen; the picture is letterboxed into it as on any other screen.
    explicit Window(DisplayBackend backend = DisplayBackend::OnScreen, int windowWidth = 0,
                    int windowHeight = 0);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void open();                  // SDL, the display host and its context; called once, by the constructor
    // The picture's target (the screen itself at 960 x 540); the viewport is left alone.
    void bind() const override;
    // Another picture size, for rendering away from the screen (velkra-capture --size): made before
    // anything that takes the size from the window (the Demo) and checked against
    // getPictureSizeLimit first. The picture then goes to an offscreen target of that size, which
    // swapBuffers shows scaled; the target is bound and cleared, the viewport covers it.
    void setPictureSize(int pictureWidth, int pictureHeight);
    // The largest picture the GL can render to, as a texture, a renderbuffer and a viewport alike.
    void getPictureSizeLimit(int& maxWidth, int& maxHeight) const;
    bool swapBuffers() const;     // presents, takes at most one event; false on quit or Escape
    // Edit mode: every swap hands the waiting events to sink in order, until sink answers false
    // (the rest wait, in order, for the next swap: an event that moves the keyboard's focus is seen
    // by a drawn frame before the next one is judged) and, after the picture is presented onto the
    // surface and before the swap, calls overlay with the surface's size and its framebuffer bound,
    // to draw on top at the screen's own resolution. Quit and Escape still end the loop, from the
    // first swap that takes them on. mayTake, when given, is asked before each event is taken:
    // false leaves every waiting event queued for a later swap.
    void setEventSink(std::function<bool(const SDL_Event&)> sink, std::function<bool()> mayTake = nullptr);
    // Edit mode: a quit or Escape the sink's owner refused (it would lose work) does not end the
    // loop.
    void keepRunning() const { quitRequested = false; }
    void setOverlay(std::function<void(int surfaceWidth, int surfaceHeight)> overlay);
    // Edit mode: the part of the surface the picture is letterboxed into from the next swap on, so
    // that a panel beside it covers none of it; an empty rectangle is the whole surface. Only a
    // picture that goes through the scaler moves.
    void setPictureArea(const ScreenRect& area) { pictureArea = area; }
    // Viewport (0, 0, width, height). bind() sets it too; this is kept for a drawer that changed the
    // viewport and wants the window's back without rebinding, which nothing in the demo does.
    void restoreViewport() const;
    const SDL_Event& getEvents() const { return event; } // the event last taken by swapBuffers
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    SDL_Window* getSdlWindow() const; // the host's SDL window; null for the headless host
    // Whether the picture goes through the scaling pass on a surface and display of these sizes:
    // always in a window, else unless both are exactly the picture's size.
    bool needsScaler(int surfaceWidth, int surfaceHeight, int displayWidth, int displayHeight) const;
    void close(); // ends the display host and SDL

  private:
    void makeTarget(); // the scaler where one is needed, the viewport, the target bound and cleared

    int width;
    int height;
    DisplayBackend backend;
    std::unique_ptr<DisplayHost> host;
    int displayWidth = 0; // the display's own size, as the host reports it
    int displayHeight = 0;
    mutable SDL_Event event{};                 // starts out empty (type 0)
    std::unique_ptr<DisplayHostScaler> scaler; // only where the surface is not the picture's size
    int windowWidth;
    int windowHeight;
    std::function<bool(const SDL_Event&)> eventSink;
    std::function<bool()> mayTakeEvent;
    mutable bool quitRequested = false; // with a sink: a quit or Escape was seen
    std::function<void(int, int)> overlay;
    ScreenRect pictureArea; // empty: the whole surface
};
