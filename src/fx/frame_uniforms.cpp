#include "frame_uniforms.h"

#include "demo.h"

FrameUniforms::FrameUniforms(const GlProgram& program)
    : time(program.getUniformLocation("u_time")), fftBass(program.getUniformLocation("u_fft_bass")),
      fftTreble(program.getUniformLocation("u_fft_treble")) {}

void FrameUniforms::upload(const Demo& demo) const {
    // An absent uniform has location -1, which the GL ignores without an error.
    glUniform1f(time, demo.getTime());
    glUniform1f(fftBass, demo.getFftBass());
    glUniform1f(fftTreble, demo.getFftTreble());
}
