// The sky's cloud bytes: five octaves of gradient-noise turbulence on a small grid, computed with
// the terms shared by a column, a row or the whole frame worked out once. No GL; pure functions,
// any thread.
#pragma once

// Fills bytes[y * width + x] for every texel (x, y): the turbulence (lacunarity 2, the given gain,
// 5 octaves, no wrapping) at (cloudsX * t + 0.02 x, 0.05 y, cloudsZ * t), times mult, clamped to
// 0..255 and truncated; a value that is not a number gives 0. The result is the same, to the bit,
// as evaluating the library's turbulence texel by texel. Allocates nothing.
void computeClouds(float t, float cloudsX, float cloudsZ, float gain, float mult, int width, int height,
                   unsigned char* bytes);
