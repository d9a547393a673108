// Evaluation of tracks at rows and the key search, on keys built in memory.
#include "track.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Checks track evaluation and key search against tables of worked results. Each test writes its
// keys as plain triples, copies them into a holder that presents them as a sync_track, and passes
// that track to sync_get_val or sync_find_key. Results are compared exactly where binary fractions
// allow it and within a small margin elsewhere.
struct Key {
    int row;
    float value;
    // A plain int, cast only when the keys are copied, so that a table can also hold a code with
    // no key_type of its own, such as 7.
    int type;
};

// The track keeps pointers into keys, so the holder must outlive every evaluation.
struct TestTrack {
    std::vector<track_key> keys;
    sync_track track;

    explicit TestTrack(const std::vector<Key>& list) {
        for (const Key& k : list)
            keys.push_back(track_key{k.row, k.value, static_cast<key_type>(k.type)});
        // The pointer is taken after the last push_back, because a growing vector moves its
        // storage. A copied holder would still point into the keys of the one it came from.
        track = sync_track{nullptr, keys.empty() ? nullptr : keys.data(), static_cast<int>(keys.size())};
    }
};

struct ValCase {
    const char* what;
    std::vector<Key> keys;
    double row;
    double expected;
};

TEST(SyncTrack, ValueAtRow) {
    const std::vector<Key> none;
    const std::vector<Key> single = {{10, 5.0f, KEY_LINEAR}};
    // Only the first key's type varies, since a segment is shaped by the key it starts at. A
    // quarter of the way, smooth gives 0.25 * 0.25 * (3 - 2 * 0.25) = 0.15625; halfway, ramp gives
    // 0.5 * 0.5 = 0.25.
    auto pair = [](int type) { return std::vector<Key>{{0, 0.0f, type}, {10, 1.0f, KEY_STEP}}; };
    // The unknown type matters only inside its segment, which gives 0. Before row 0 the key's own
    // value 3 still applies.
    const std::vector<Key> unknown = {{0, 3.0f, 7}, {10, 4.0f, KEY_LINEAR}};
    const std::vector<Key> three = {{0, 0.0f, KEY_LINEAR}, {10, 1.0f, KEY_STEP}, {20, 3.0f, KEY_LINEAR}};
    // Row -0.5 floors to -1 and stays in the first segment, giving 2. Truncation would reach row 0
    // and give 5.
    const std::vector<Key> aroundZero = {{-1, 2.0f, KEY_STEP}, {0, 5.0f, KEY_STEP}};
    const std::vector<Key> negative = {{-20, 0.0f, KEY_LINEAR}, {-10, 4.0f, KEY_LINEAR}};

    const ValCase cases[] = {
        {"no keys", none, -5, 0.0},
        {"no keys", none, 0, 0.0},
        {"no keys", none, 1e9, 0.0},
        {"single key, before it", single, -100, 5.0},
        {"single key, on it", single, 10, 5.0},
        {"single key, after it", single, 1e6, 5.0},
        {"linear, middle", pair(KEY_LINEAR), 5, 0.5},
        {"linear, quarter", pair(KEY_LINEAR), 2.5, 0.25},
        {"linear, before first key", pair(KEY_LINEAR), -3, 0.0},
        {"linear, on last key", pair(KEY_LINEAR), 10, 1.0},
        {"linear, after last key", pair(KEY_LINEAR), 1000, 1.0},
        {"smooth, middle", pair(KEY_SMOOTH), 5, 0.5},
        {"smooth, quarter", pair(KEY_SMOOTH), 2.5, 0.15625},
        {"ramp, middle", pair(KEY_RAMP), 5, 0.25},
        {"step, on first key", pair(KEY_STEP), 0, 0.0},
        {"step, just below next key", pair(KEY_STEP), 9.999, 0.0},
        {"step, on next key", pair(KEY_STEP), 10, 1.0},
        {"unknown code, its segment", unknown, 0, 0.0},
        {"unknown code, its segment", unknown, 9.5, 0.0},
        {"unknown code, before it", unknown, -1, 3.0},
        {"unknown code, next key", unknown, 10, 4.0},
        {"later key's type is not used", three, 5, 0.5},
        {"segment of a step key", three, 15, 1.0},
        {"floor, not truncation", aroundZero, -0.5, 2.0},
        {"negative rows", negative, -15, 2.0},
        {"row far beyond 32 bits", pair(KEY_LINEAR), 1e12, 1.0},
        {"row far below 32 bits", pair(KEY_LINEAR), -1e12, 0.0},
    };
    for (const ValCase& c : cases) {
        TestTrack t(c.keys);
        EXPECT_EQ(sync_get_val(&t.track, c.row), c.expected) << c.what << " at row " << c.row;
    }

    TestTrack linear(pair(KEY_LINEAR));
    // 0.999 has no exact binary form, so this comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(sync_get_val(&linear.track, 9.99), 0.999);
}

TEST(SyncTrack, RowsAtTheEndsOfTheRange) {
    // The row difference of these keys does not fit in 32 bits.
    TestTrack t({{INT_MIN, 0.0f, KEY_LINEAR}, {INT_MAX, 1.0f, KEY_LINEAR}});
    // Row 0 lies 2^31 / (2^32 - 1) of the way along, about 1.2e-10 above one half, hence the
    // margin.
    EXPECT_NEAR(sync_get_val(&t.track, 0), 0.5, 1e-9);
    EXPECT_EQ(sync_get_val(&t.track, -3e9), 0.0);
    EXPECT_EQ(sync_get_val(&t.track, 3e9), 1.0);
}

TEST(SyncTrack, ValueDifferenceInSinglePrecision) {
    // 1e8 - 1 rounds to 1e8 in single precision; in double the result would be 50000000.5.
    TestTrack t({{0, 1.0f, KEY_LINEAR}, {1, 1e8f, KEY_STEP}});
    // The value is 1 + 0.5 * 1e8 = 50000001.
    EXPECT_EQ(sync_get_val(&t.track, 0.5), 50000001.0);
}

TEST(SyncTrack, FindKey) {
    // A found row gives its index. A missing row gives -(insertion index) - 1: row 5 would go in
    // at index 1, so the result is -2, and an empty track gives -1.
    TestTrack t({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    const struct {
        int row;
        int expected;
    } cases[] = {{0, 0}, {10, 1}, {20, 2}, {5, -2}, {15, -3}, {-5, -1}, {25, -4}, {INT_MIN, -1}, {INT_MAX, -4}};
    for (const auto& c : cases)
        EXPECT_EQ(sync_find_key(&t.track, c.row), c.expected) << "row " << c.row;

    TestTrack empty({});
    EXPECT_EQ(sync_find_key(&empty.track, 0), -1);
}

} // namespace
