// The piece itself: its arrangement (sections on 8-bar phrase boundaries), harmony, melody and
// drum patterns, and the mix of every voice into one unmastered stereo buffer.
// It does not master or write files: main does that. Single-threaded; the same call gives the same
// samples every time.
#pragma once

#include <vector>

#include "dsp.h"

namespace synth {

struct Section {
    const char* name;
    int firstBar; // inclusive
    int endBar;   // exclusive: the next section's first bar
    const char* plays;
};

constexpr int SONG_BARS = 72;

const std::vector<Section>& arrangement();
Stereo renderSong();

} // namespace synth
