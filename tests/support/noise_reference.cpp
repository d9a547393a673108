/*
 * Fills a block with pseudo-random bytes, continuing from the caller's state; each byte is 0 to
 * 254.
 */
#include "noise_reference.h"

std::vector<uint8_t> referenceNoiseBlock(uint32_t& state) {
    std::vector<uint8_t> bytes(64 * 64 * 3);
    for (uint8_t& byte : bytes) {
        state = state * 214013u + 2531011u;
        byte = static_cast<uint8_t>(((state >> 16) & 0x7FFFu) % 255u);
    }
    return bytes;
}
