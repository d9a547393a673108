// The uniforms every drawer feeds once per frame from the Demo: u_time, u_fft_bass and
// u_fft_treble. Their locations are looked up once, when the program is known, so a frame makes
// no lookup by name. Uploads go to the current program. GL thread only.
#pragma once

#include "gl_program.h"

class Demo;

class FrameUniforms {
  public:
    explicit FrameUniforms(const GlProgram& program);
    void upload(const Demo& demo) const; // to the program current now, which must be that program

  private:
    GLint time;
    GLint fftBass;
    GLint fftTreble;
};
