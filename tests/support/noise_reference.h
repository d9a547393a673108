// The noise texture's bytes written out independently of the demo's generator, for the tests that
// check the noise a frame shows: a linear congruential generator, bits 16 to 30 of each state
// modulo 255. Pure computation, any thread.
#pragma once

#include <cstdint>
#include <vector>

// The 64 x 64 RGB bytes (12288) made from state, which is advanced past them.
std::vector<uint8_t> referenceNoiseBlock(uint32_t& state);
