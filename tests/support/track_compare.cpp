/*
 * Walks two track lists in step by index, so equal tracks in a different order count as
 * differences.
 */
#include "track_compare.h"

#include <gtest/gtest.h>

#include <cstring>

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void expectSameTracks(const std::vector<ScriptTrack>& got, const std::vector<ScriptTrack>& want) {
    // ASSERT returns here on unequal sizes, which keeps the loop from indexing past got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        EXPECT_EQ(got[t].name, want[t].name);
        ASSERT_EQ(got[t].keys.size(), want[t].keys.size()) << want[t].name;
        for (size_t k = 0; k < want[t].keys.size(); k++) {
            EXPECT_EQ(got[t].keys[k].row, want[t].keys[k].row) << want[t].name << " key " << k;
            // A NaN matches one with the same bits, unlike with ==.
            EXPECT_EQ(bitsOf(got[t].keys[k].value), bitsOf(want[t].keys[k].value))
                << want[t].name << " key " << k;
            EXPECT_EQ(got[t].keys[k].type, want[t].keys[k].type) << want[t].name << " key " << k;
        }
    }
}
