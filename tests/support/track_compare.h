// Comparing parsed tracks in tests: names, rows, interpolations, and values bit for bit (so -0 and
// 0 differ, as they do in a track file). GoogleTest failures only; any thread.
#pragma once

#include "track_script.h"

#include <cstdint>
#include <vector>

uint32_t bitsOf(float f); // the float's bits, for exact comparisons
// Adds a GoogleTest failure for every difference between got and want.
void expectSameTracks(const std::vector<ScriptTrack>& got, const std::vector<ScriptTrack>& want);
