// The musical grid that the music, the sync tracks and the track script share: 174 beats per
// minute, 8 sync rows per beat, 4 beats per bar, so 23.2 rows per second. Row 0 is the music's
// first sample. Constants only; any thread.
#pragma once

struct MusicalGrid {
    static constexpr double BPM = 174.0;
    static constexpr int ROWS_PER_BEAT = 8;
    static constexpr int BEATS_PER_BAR = 4;
    static constexpr int ROWS_PER_BAR = ROWS_PER_BEAT * BEATS_PER_BAR;
    static constexpr double ROW_RATE = BPM * ROWS_PER_BEAT / 60.0; // rows per second
};

// The division is exact in binary up to the last bit, so the rate is the very double the literal gives.
static_assert(MusicalGrid::ROW_RATE == 23.2, "rows per second");
