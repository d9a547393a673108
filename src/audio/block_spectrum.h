// The bass and treble levels of one analysis block of sample frames (the first channel only),
// through an FFT of its own. It keeps no levels and reads no files. One object per thread: the FFT's
// setup and buffers are its own.
#pragma once

#include <cstdint>
#include <memory>

struct kiss_fft_state;

class BlockSpectrum {
  public:
    static constexpr int FRAMES = 2048; // sample frames per block

    BlockSpectrum();
    ~BlockSpectrum();
    BlockSpectrum(const BlockSpectrum&) = delete;
    BlockSpectrum& operator=(const BlockSpectrum&) = delete;

    // Levels of the FRAMES interleaved frames of `channels` channels from block.
    void levels(const int16_t* block, int channels, float& bass, float& treble);

  private:
    kiss_fft_state* config;
    struct Buffers;
    std::unique_ptr<Buffers> buffers;
};
