// The post effect's noise: 64 x 64 RGB bytes from a fixed linear congruential generator, new on
// every call and the same sequence on every run. It creates no texture: the caller owns it.
// Main thread only; the generator state and the pixel buffer are unguarded program-wide state.
#pragma once

#include "gl_texture.h"

#include <cstdint>

constexpr int g_noiseSize = 64; // the noise texture's width and height in pixels

extern uint32_t g_seed; // generator state, 20 at start-up; advances 12288 steps per call

// Refills the program-wide buffer and uploads it into the whole 64 x 64 GL_RGB texture, level 0;
// the texture is left bound on the active unit.
void generateNoise(GlTexture& texture);

// The generator's state after `calls` calls of generateNoise from the start state 20, found in a
// few dozen steps instead of 12288 per call: a frame far into a capture gets the noise it has in a
// capture from the start without making the noise of every frame before it.
uint32_t noiseSeedAfter(uint64_t calls);
