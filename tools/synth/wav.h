// Writes interleaved 16-bit stereo samples as a canonical PCM WAV file (44-byte header, little-endian
// regardless of the host), through the atomic writer: the file at the path is the old one or the
// whole new one, never a cut one. No other formats. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// False with "cannot write <file>: <reason>" when the file cannot be written.
bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved, int rate, std::string& error);

} // namespace synth
