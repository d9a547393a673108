#include "noise.h"

uint32_t g_seed = 20;

namespace {
// One buffer for the whole run, so a frame allocates nothing.
uint8_t _noise[g_noiseSize * g_noiseSize * 3];
} // namespace

void generateNoise(GlTexture& texture) {
    uint32_t state = g_seed;
    for (uint8_t& byte : _noise) {
        state = state * 214013u + 2531011u; // unsigned, so the wrap modulo 2^32 is defined
        // By 255, not 256: 255 never occurs and the lower half is slightly favoured.
        byte = static_cast<uint8_t>(((state >> 16) & 0x7FFFu) % 255u);
    }
    g_seed = state;
    // Rows of 192 bytes keep the default unpack alignment of 4.
    texture.setTexSubImage2D(0, 0, 0, g_noiseSize, g_noiseSize, GL_RGB, GL_UNSIGNED_BYTE, _noise);
}
