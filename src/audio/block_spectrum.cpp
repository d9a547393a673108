/*
 * Copies a block into a complex buffer, transforms it and averages the real outputs over two bin
 * ranges, overwriting the same buffers each call.
 */
#include "block_spectrum.h"

#include <kiss_fft.h>

struct BlockSpectrum::Buffers {
    kiss_fft_cpx in[FRAMES];
    kiss_fft_cpx out[FRAMES];
};

BlockSpectrum::BlockSpectrum() : config(kiss_fft_alloc(FRAMES, 0, nullptr, nullptr)), buffers(new Buffers) {}

BlockSpectrum::~BlockSpectrum() { kiss_fft_free(config); }

void BlockSpectrum::levels(const int16_t* block, int channels, float& bass, float& treble) {
    kiss_fft_cpx* in = buffers->in;
    kiss_fft_cpx* out = buffers->out;
    for (int i = 0; i < FRAMES; ++i) {
        // Only the first channel counts; 32766 keeps the levels the shaders were tuned for.
        const float x = static_cast<float>(block[static_cast<size_t>(i) * channels]) / 32766.0f;
        in[i].r = x;
        // With x in both parts, out[k].r is the real minus the imaginary part of x's own spectrum,
        // so levels can be negative.
        in[i].i = x;
    }
    kiss_fft(config, in, out);
    float low = 0.0f;
    for (int k = 0; k < 256; ++k) {
        low += out[k].r;
    }
    // The factor is 1/256, the mean over bins 0 to 255.
    bass = low * 0.00390625f;
    float high = 0.0f;
    for (int k = 256; k < FRAMES; ++k) {
        high += out[k].r;
    }
    // 2048 - 256 = 1792 bins.
    treble = high / 1792.0f;
}
