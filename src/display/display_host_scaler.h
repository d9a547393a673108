// Fits the fixed-size picture to a display surface of another size: an offscreen target of the
// rendering size stands in for the screen, and present() draws it scaled onto the real surface,
// centred, aspect kept, black bars around, with linear filtering. Raw GL on purpose: it must leave
// every binding and capability as it found them, which the GL wrappers do not do. Main thread
// only, with the window's context current.
#pragma once

#include "picture_fit.h"

#include <GLES2/gl2.h>

class DisplayHostScaler {
  public:
    DisplayHostScaler(int width, int height); // builds the target and leaves it bound
    ~DisplayHostScaler();
    DisplayHostScaler(const DisplayHostScaler&) = delete;
    DisplayHostScaler& operator=(const DisplayHostScaler&) = delete;

    GLuint getFramebuffer() const { return framebuffer; }
    // Draws the target onto framebuffer 0, fitted into area (the whole surface when area is empty).
    void present(int surfaceWidth, int surfaceHeight, const ScreenRect& area = ScreenRect{}) const;

  private:
    int width;
    int height;
    GLuint texture = 0;
    GLuint depthStencil = 0;
    GLuint framebuffer = 0;
    GLuint program = 0;
    GLint pictureLocation = -1;
};
