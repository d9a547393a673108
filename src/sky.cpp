#include "sky.h"

#include <stb_perlin.h>

namespace {
unsigned char cloudByte(float b) {
    // Written so that NaN fails the first test and lands on 0.
    if (!(b >= 0)) {
        return 0;
    }
    if (b > 255) {
        return 255;
    }
    return static_cast<unsigned char>(b);
}
} // namespace

void computeClouds(float t, float cloudsX, float cloudsZ, float gain, float mult, int width, int height,
                   unsigned char* bytes) {
    // Every product is rounded to float before the sum; the time and track terms are the same for
    // every texel of a frame.
    const float driftX = cloudsX * t;
    const float z = cloudsZ * t;
    for (int x = 0; x < width; ++x) {
        const float noiseX = driftX + static_cast<float>(x) * 0.02f;
        for (int y = 0; y < height; ++y) {
            const float noiseY = static_cast<float>(y) * 0.05f;
            float n = stb_perlin_turbulence_noise3(noiseX, noiseY, z, 2.0f, gain, 5);
            bytes[y * width + x] = cloudByte(n * mult);
        }
    }
}
