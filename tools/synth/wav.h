// Writes interleaved 16-bit stereo samples as a canonical PCM WAV file (44-byte header, little-endian
// regardless of the host). No other formats. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved,
              int rate); // false on I/O error

} // namespace synth
