// A recorded take thinned to keys: hand-worked tables of takes and the keys that must come out (a
// ramp two, a held value one, a step keys on both sides of it, ...), and the tolerance a track's
// values give.
#include "take_thinning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// "row=value" for linear keys, "row=value|" for the step that holds to the end.
std::string text(const std::vector<track_key>& keys) {
    std::string out;
    for (const track_key& k : keys) {
        char one[64];
        // A type other than step or linear prints "?", which no expected text contains, so a key
        // of the wrong type fails the comparison.
        std::snprintf(one, sizeof one, "%s%d=%g%s", out.empty() ? "" : " ", k.row, k.value,
                      k.type == KEY_STEP     ? "|"
                      : k.type == KEY_LINEAR ? ""
                                             : "?");
        out += one;
    }
    return out;
}

// Puts the values on consecutive rows. Cases with gaps, repeated rows or rows out of order spell
// out their samples instead.
std::vector<TakeSample> everyRow(int first, const std::vector<float>& values) {
    std::vector<TakeSample> take;
    for (float v : values)
        take.push_back({first++, v});
    return take;
}

} // namespace

// The last key is a step that holds its value, so a final plateau needs only its first row: 0, 1,
// 2, 3, 3, 3, 3 gives keys on rows 0 and 3. A jump needs a key on each side, because a linear
// segment across it would miss the samples between.
TEST(TakeThinning, TheFewestKeysThatGiveEverySampleBack) {
    const struct {
        const char* what;
        std::vector<TakeSample> take;
        // The furthest a sample may lie from what the keys give. For 0, 0.01, 0 a single key at 0
        // is enough with 0.01, while 0.005 needs all three rows. With 0, the samples 0, 1, 3, 6
        // keep every key, as no three of them lie on a line.
        double tolerance;
        const char* keys;
    } cases[] = {
        {"a ramp: its two ends", everyRow(0, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}), 0.01,
         "0=0 8=0.8|"},
        {"a held value: one key", everyRow(10, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}), 0.01, "10=0.5|"},
        {"a step: a key on each side of it", everyRow(0, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}), 0.01,
         "0=0 2=0 3=1|"},
        {"a step down in the middle of a ramp", everyRow(0, {0.0f, 0.1f, 0.2f, 0.0f, 0.1f, 0.2f}), 0.01,
         "0=0 2=0.2 3=0 5=0.2|"},
        {"a wobble within the tolerance: one key", everyRow(0, {0.5f, 0.505f, 0.495f, 0.5f}), 0.01, "0=0.5|"},
        {"up and down: the peak", everyRow(0, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}),
         0.01, "0=0 4=1 8=0|"},
        {"a ramp into a plateau: the plateau's first row holds", everyRow(0, {0, 1, 2, 3, 3, 3, 3}), 0.01,
         "0=0 3=3|"},
        {"a plateau then a ramp", everyRow(0, {2, 2, 2, 3, 4, 5}), 0.01, "0=2 2=2 5=5|"},
        {"one row one step away: within", everyRow(0, {0.0f, 0.01f, 0.0f}), 0.01, "0=0|"},
        {"and past a tolerance half as large", everyRow(0, {0.0f, 0.01f, 0.0f}), 0.005, "0=0 1=0.01 2=0|"},
        {"rows skipped by slow frames: the line through them",
         {{0, 0.0f}, {5, 0.5f}, {7, 0.7f}, {12, 1.2f}},
         0.01,
         "0=0 12=1.2|"},
        {"a bend a sample off the line: a key there",
         {{0, 0.0f}, {4, 0.4f}, {8, 0.8f}, {9, 0.8f}, {10, 0.8f}},
         0.01,
         "0=0 8=0.8|"},
        {"two samples on a row: the later counts",
         {{0, 0.0f}, {1, 5.0f}, {1, 1.0f}, {2, 2.0f}},
         0.01,
         "0=0 2=2|"},
        {"a sample out of order is passed over",
         {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}, {1, 9.0f}, {3, 3.0f}},
         0.01,
         "0=0 3=3|"},
        {"one sample", {{42, -1.5f}}, 0.01, "42=-1.5|"},
        {"no sample", {}, 0.01, ""},
        {"no tolerance: every bend", everyRow(0, {0, 1, 3, 6}), 0.0, "0=0 1=1 2=3 3=6|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(thinTake(c.take, c.tolerance)), c.keys);
    }
}

// The expected steps are a hundredth of the span, rounded down to a power of ten, with 0 counted
// in the span: 0 to 250 gives 2.5 and so 1, and -0.3 to 0.2 gives 0.005 and so 0.001. Where the
// span is zero or there are no values, the step is 0.01.
TEST(TakeThinning, TheToleranceIsTheStepOfTheTracksDrags) {
    const auto keys = [](std::vector<float> values) {
        std::vector<track_key> all;
        int row = 0;
        for (float v : values)
            all.push_back({row++, v, KEY_LINEAR});
        return all;
    };
    const struct {
        const char* what;
        std::vector<track_key> track;
        // The take's values count together with the track's: a sample of 20 widens 0 to 1 into 0
        // to 20, and the step grows from 0.01 to 0.1.
        std::vector<TakeSample> take;
        double step;
    } cases[] = {
        {"0 to 1", keys({0.0f, 1.0f}), {}, 0.01},
        {"0 to 250", keys({0.0f, 250.0f}), {}, 1.0},
        {"100 alone: 0 counts too", keys({100.0f}), {}, 1.0},
        {"-0.3 to 0.2", keys({-0.3f, 0.2f}), {}, 0.001},
        {"the take widens it", keys({0.0f, 1.0f}), {{0, 20.0f}}, 0.1},
        {"a take alone", {}, {{0, 0.2f}, {1, 0.2f}}, 0.001},
        {"all at 0", keys({0.0f, 0.0f}), {}, 0.01},
        {"nothing at all", {}, {}, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The margin scales with the step, so small steps are checked as strictly as large ones
        // while rounding in the last digits is allowed.
        EXPECT_NEAR(takeTolerance(c.track, c.take), c.step, c.step * 1e-9);
    }
}
