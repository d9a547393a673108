#include "clouds.h"

#include <cmath>

// The library's tables come from its implementation compiled into this file; its functions are
// renamed so that they stay apart from the shared library's copies.
#define stb_perlin_noise3 velkraUnusedPerlinNoise3
#define stb_perlin_noise3_seed velkraUnusedPerlinNoise3Seed
#define stb_perlin_noise3_internal velkraUnusedPerlinNoise3Internal
#define stb_perlin_ridge_noise3 velkraUnusedPerlinRidge
#define stb_perlin_fbm_noise3 velkraUnusedPerlinFbm
#define stb_perlin_turbulence_noise3 velkraUnusedPerlinTurbulence
#define stb_perlin_noise3_wrap_nonpow2 velkraUnusedPerlinNonPow2
#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>

namespace {

constexpr int OCTAVES = 5;
constexpr int ROWS_AT_ONCE = 64; // rows whose terms are kept at once, on the stack

// One axis of one octave at one coordinate: the lattice cell, the offsets from its two ends and the
// fade curve, computed in the library's order of operations.
struct Axis {
    int lo, hi; // lattice indices of the cell's ends, masked to the table
    float d0, d1; // offset from the low end, and from the high end (d0 - 1)
    float fade;
};

Axis axis(float coordinate) {
    Axis a;
    const int cell = stb__perlin_fastfloor(coordinate);
    a.lo = cell & 255;
    a.hi = (cell + 1) & 255;
    a.d0 = coordinate - static_cast<float>(cell);
    a.d1 = a.d0 - 1;
    const float f = a.d0;
    a.fade = (((f * 6 - 15) * f + 10) * f * f * f);
    return a;
}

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
    float frequency[OCTAVES];
    float amplitude[OCTAVES];
    Axis depth[OCTAVES];
    float f = 1.0f, a = 1.0f;
    for (int i = 0; i < OCTAVES; ++i) {
        frequency[i] = f;
        amplitude[i] = a;
        depth[i] = axis(z * f);
        f *= 2.0f;
        a *= gain;
    }
    const unsigned char* hash = stb__perlin_randtab;
    const unsigned char* gradIndex = stb__perlin_randtab_grad_idx;
    Axis rows[OCTAVES][ROWS_AT_ONCE];
    for (int top = 0; top < height; top += ROWS_AT_ONCE) {
        const int count = height - top < ROWS_AT_ONCE ? height - top : ROWS_AT_ONCE;
        for (int i = 0; i < OCTAVES; ++i) {
            for (int r = 0; r < count; ++r) {
                const float noiseY = static_cast<float>(top + r) * 0.05f;
                rows[i][r] = axis(noiseY * frequency[i]);
            }
        }
        for (int x = 0; x < width; ++x) {
            const float noiseX = driftX + static_cast<float>(x) * 0.02f;
            Axis across[OCTAVES];
            int h0[OCTAVES], h1[OCTAVES];
            for (int i = 0; i < OCTAVES; ++i) {
                across[i] = axis(noiseX * frequency[i]);
                h0[i] = hash[across[i].lo + i]; // the octave's number is its seed
                h1[i] = hash[across[i].hi + i];
            }
            for (int r = 0; r < count; ++r) {
                float sum = 0.0f;
                for (int i = 0; i < OCTAVES; ++i) {
                    const Axis& ax = across[i];
                    const Axis& ay = rows[i][r];
                    const Axis& az = depth[i];
                    const int h00 = hash[h0[i] + ay.lo], h01 = hash[h0[i] + ay.hi];
                    const int h10 = hash[h1[i] + ay.lo], h11 = hash[h1[i] + ay.hi];
                    const float n000 = stb__perlin_grad(gradIndex[h00 + az.lo], ax.d0, ay.d0, az.d0);
                    const float n001 = stb__perlin_grad(gradIndex[h00 + az.hi], ax.d0, ay.d0, az.d1);
                    const float n010 = stb__perlin_grad(gradIndex[h01 + az.lo], ax.d0, ay.d1, az.d0);
                    const float n011 = stb__perlin_grad(gradIndex[h01 + az.hi], ax.d0, ay.d1, az.d1);
                    const float n100 = stb__perlin_grad(gradIndex[h10 + az.lo], ax.d1, ay.d0, az.d0);
                    const float n101 = stb__perlin_grad(gradIndex[h10 + az.hi], ax.d1, ay.d0, az.d1);
                    const float n110 = stb__perlin_grad(gradIndex[h11 + az.lo], ax.d1, ay.d1, az.d0);
                    const float n111 = stb__perlin_grad(gradIndex[h11 + az.hi], ax.d1, ay.d1, az.d1);
                    const float n00 = stb__perlin_lerp(n000, n001, az.fade);
                    const float n01 = stb__perlin_lerp(n010, n011, az.fade);
                    const float n10 = stb__perlin_lerp(n100, n101, az.fade);
                    const float n11 = stb__perlin_lerp(n110, n111, az.fade);
                    const float n0 = stb__perlin_lerp(n00, n01, ay.fade);
                    const float n1 = stb__perlin_lerp(n10, n11, ay.fade);
                    sum += std::fabs(stb__perlin_lerp(n0, n1, ax.fade) * amplitude[i]);
                }
                bytes[(top + r) * width + x] = cloudByte(sum * mult);
            }
        }
    }
}
