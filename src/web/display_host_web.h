// The page's display host: a WebGL 2 context on the page's canvas (#canvas), whose drawing buffer is
// the 960 x 540 picture; the page's style letterboxes the canvas into the browser window, so no
// scaling pass runs. It draws nothing, and its swap does nothing: the browser shows what a frame
// drew once the frame's callback returns. Main thread only, like the page's whole program.
#pragma once

#include "display_host.h"

#include <emscripten/html5.h>

class DisplayHostWeb : public DisplayHost {
  public:
    // keepPicture: the drawing buffer keeps what was drawn after it is shown, so that the page can
    // read a still picture back; a playing page lets the browser discard it.
    explicit DisplayHostWeb(bool keepPicture) : keepPicture(keepPicture) {}
    void open() override; // dies, naming what is missing, where the browser gives no WebGL 2
    void close() override;
    bool getDisplaySize(int& width, int& height) const override;
    void getSurfaceSize(int& width, int& height) const override;
    void swap() const override {}

    static void setKeepPicture(bool keep); // for the hosts made from then on (the still page's)

  private:
    bool keepPicture;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
};
