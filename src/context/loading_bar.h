// The progress bar shown while the music is decoded and analysed: a white frame, a black inside and
// a white fill growing from the centre. Every drawing is presented at once with a buffer swap.
// Main thread only, from the demo context's construction until the music is ready; the progress it
// shows is the decode's, read by the main thread from the load's worker threads.
#pragma once

#include "drawable.h"
#include "gl_buffer.h"
#include "gl_program.h"
#include "gl_vertex_attrib.h"

class Window;

class LoadingBar : public Drawable {
  public:
    explicit LoadingBar(Window& window); // draws once, at progress 0
    void setState(float state);          // stores the progress, then draws and presents it
    void draw() const override;

  private:
    float state;
    GlBuffer square; // its own copy of the square: the bar is drawn before the demo's geometry exists
    GlProgram program;
    GlVertexAttrib posAttrib;
    Window* window;
};
