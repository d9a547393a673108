/*
 * Assembles the whole file in one string, header fields first and samples after them, then hands
 * that string to the writer in a single call.
 */
#include "wav.h"

#include "file_writer.h"

namespace synth {

namespace {

void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::string& out, const char* tag) {
    out.append(tag, 4);
}

} // namespace

bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved, int rate, std::string& error) {
    const uint32_t channels = 2, bytesPerSample = 2;
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * bytesPerSample);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    putTag(bytes, "RIFF");
    // This size leaves out the tag and the size field itself: 3 stereo frames are 6 samples, 12
    // data bytes, so 48 is stored for a 56-byte file.
    put32(bytes, 36 + dataBytes);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, channels);
    put32(bytes, static_cast<uint32_t>(rate));
    put32(bytes, static_cast<uint32_t>(rate) * channels * bytesPerSample);
    put16(bytes, channels * bytesPerSample);
    put16(bytes, 16);
    putTag(bytes, "data");
    put32(bytes, dataBytes);
    for (int16_t s : interleaved) {
        // The cast keeps the bit pattern, so -2 becomes 0xFFFE and goes out as FE FF.
        put16(bytes, static_cast<uint16_t>(s));
    }
    return writeFileAtomically(path, bytes, error);
}

} // namespace synth
