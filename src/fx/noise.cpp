#include "noise.h"

uint32_t g_seed = 20;

namespace {
constexpr uint32_t _MULTIPLIER = 214013u;
constexpr uint32_t _INCREMENT = 2531011u;
constexpr uint64_t _STEPS_PER_CALL = g_noiseSize * g_noiseSize * 3;

// One buffer for the whole run, so a frame allocates nothing.
uint8_t _noise[g_noiseSize * g_noiseSize * 3];
} // namespace

void generateNoise(GlTexture& texture) {
    uint32_t state = g_seed;
    for (uint8_t& byte : _noise) {
        state = state * _MULTIPLIER + _INCREMENT; // unsigned, so the wrap modulo 2^32 is defined
        // By 255, not 256: 255 never occurs and the lower half is slightly favoured.
        byte = static_cast<uint8_t>(((state >> 16) & 0x7FFFu) % 255u);
    }
    g_seed = state;
    // Rows of 192 bytes keep the default unpack alignment of 4.
    texture.setTexSubImage2D(0, 0, 0, g_noiseSize, g_noiseSize, GL_RGB, GL_UNSIGNED_BYTE, _noise);
}

uint32_t noiseSeedAfter(uint64_t calls) {
    // n steps of x -> a x + c are again x -> A x + C; squaring the step map halves what is left.
    // All arithmetic is modulo 2^32, as in the generator.
    uint32_t totalA = 1, totalC = 0;
    uint32_t stepA = _MULTIPLIER, stepC = _INCREMENT;
    for (uint64_t steps = calls * _STEPS_PER_CALL; steps != 0; steps >>= 1) {
        if ((steps & 1u) != 0) {
            totalA = stepA * totalA;
            totalC = stepA * totalC + stepC;
        }
        stepC = (stepA + 1u) * stepC;
        stepA = stepA * stepA;
    }
    return totalA * 20u + totalC;
}
