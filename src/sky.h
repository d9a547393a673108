// The sky scene's cloud texture content: 3D turbulence noise turned into one byte per texel, as a
// pure function without GL, so the scene and its tests share it. Any thread.
#pragma once

// Fills bytes[y * width + x] for every texel (x, y): the turbulence (lacunarity 2, the given gain,
// 5 octaves, no wrapping) at (cloudsX * t + 0.02 x, 0.05 y, cloudsZ * t), times mult, clamped to
// 0..255 and truncated; a value that is not a number gives 0.
void computeClouds(float t, float cloudsX, float cloudsZ, float gain, float mult, int width, int height,
                   unsigned char* bytes);
