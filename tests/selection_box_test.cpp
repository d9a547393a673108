// The selection box's handles on a real document: a drag inside moves the keys, an edge scales
// them in time or value around the opposite edge, a corner both, snapped to rows, beats and the
// value step, with the typed scale's rule where keys land on one row. Each case's keys worked out
// by hand.
#include "selection_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Rows 0, 8, 16 and 32; values 0, 1, 0.5 and 2.
const char* const SCRIPT = "track a\n"
                           "0:0     0\n"
                           "0:1     1\n"
                           "0:2     0.5\n"
                           "1:0     2\n";

std::string keysOf(const ScriptDocument& document) {
    std::string out;
    for (const track_key& k : document.tracks()[0].keys) {
        // The longest pair needs a space, 11 characters of row, the equals sign and about 13 of
        // value, well within 48.
        char one[48];
        std::snprintf(one, sizeof one, "%s%d=%g", out.empty() ? "" : " ", k.row, k.value);
        out += one;
    }
    return out;
}

} // namespace

TEST(SelectionBox, HandlesMoveAndScaleTheKeysAroundTheOppositeEdge) {
    // A KeyRef here is a track index and a key index, not a row: {0, 2} is the third key of the
    // first track, at row 16.
    const std::vector<KeyRef> first3{{0, 0}, {0, 1}, {0, 2}}; // the box rows 0 to 16, values 0 to 1
    const std::vector<KeyRef> middle2{{0, 1}, {0, 2}};        // rows 8 to 16, values 0.5 to 1
    // A scale keeps the opposite edge still. Left edge 8 rows on: the box 0 to 16 becomes 8 to 16,
    // half as long, so row 8 lands on 16 - 8 * 0.5 = 12. Top edge up by 0.333: 0.5 becomes 0.6665,
    // then 0.7 in steps of 0.1. Alt on the right edge: 16 + 5 = 21 goes to the nearest beat, 24.
    const struct {
        const char* what;
        std::vector<KeyRef> keys;
        unsigned handle;
        // How far the handle is dragged, not where it ends up; negative goes back in time.
        double rows, value;
        bool beats;
        // 0 leaves the values unrounded.
        double valueStep;
        const char* want;
    } cases[] = {
        {"right edge 8 rows on: 1.5 times as long from row 0", first3, BOX_RIGHT, 8, 0, false, 0,
         "0=0 12=1 24=0.5 32=2"},
        {"right edge 5 rows on with Alt: onto the beat at row 24", first3, BOX_RIGHT, 5, 0, true, 0,
         "0=0 12=1 24=0.5 32=2"},
        {"right edge 0.4 rows on: stays on its row", first3, BOX_RIGHT, 0.4, 0, false, 0,
         "0=0 8=1 16=0.5 32=2"},
        {"left edge 8 rows on: half as long up to row 16", first3, BOX_LEFT, 8, 0, false, 0,
         "8=0 12=1 16=0.5 32=2"},
        {"right edge past the left one: all meet on row 0, the key that was there stays", first3, BOX_RIGHT,
         -20, 0, false, 0, "0=0 32=2"},
        {"left edge 8 rows back onto a key not chosen: the scaled key wins the row", middle2, BOX_LEFT, -8, 0,
         false, 0, "0=1 16=0.5 32=2"},
        {"left edge dragged before row 0: stops at row 0", middle2, BOX_LEFT, -20, 0, false, 0,
         "0=1 16=0.5 32=2"},
        {"top edge up by 1: values twice as far from the bottom, 0", first3, BOX_TOP, 0, 1, false, 0,
         "0=0 8=2 16=1 32=2"},
        {"bottom edge up by 0.5: values half as far from the top, 1", first3, BOX_BOTTOM, 0, 0.5, false, 0,
         "0=0.5 8=1 16=0.75 32=2"},
        {"top edge up by 0.333, values to tenths", first3, BOX_TOP, 0, 0.333, false, 0.1,
         "0=0 8=1.3 16=0.7 32=2"},
        {"bottom edge dragged past the top: every value on the top's", first3, BOX_BOTTOM, 0, 3, false, 0,
         "0=1 8=1 16=1 32=2"},
        {"right and top corner: twice as long and twice as high, the last key over the one at row 32", first3,
         BOX_RIGHT | BOX_TOP, 16, 1, false, 0, "0=0 16=2 32=1"},
        {"inside, 3 rows on and 0.25 up: a move", first3, BOX_INSIDE, 3, 0.25, false, 0,
         "3=0.25 11=1.25 19=0.75 32=2"},
        {"inside, 5 rows on with Alt: the box's start onto the beat at row 8", first3, BOX_INSIDE, 5, 0, true,
         0, "8=0 16=1 24=0.5 32=2"},
        {"inside, 20 rows back: no key before row 0", middle2, BOX_INSIDE, -20, 0, false, 0,
         "0=0 1=1 9=0.5 32=2"},
        {"one key: a box without width or height scales nothing",
         {{0, 1}},
         BOX_RIGHT | BOX_TOP,
         8,
         1,
         false,
         0,
         "0=0 8=1 16=0.5 32=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded anew for each case, because an edit changes the document and the key indexes
        // refer to the script as loaded.
        ScriptDocument document;
        std::vector<std::string> errors;
        ASSERT_TRUE(document.load(SCRIPT, "box.tracks", errors));
        // Measured before the edit, as the drag is worked out from the box where it started.
        const SelectionBox box = boxAround(document, c.keys);
        ASSERT_FALSE(box.empty);
        const bool changed =
            applyBoxEdit(document, c.keys, boxDrag(box, c.handle, c.rows, c.value, c.beats), c.valueStep);
        EXPECT_EQ(keysOf(document), c.want);
        // The return value must agree with the result: the two cases that end with the starting
        // keys have to report no change.
        EXPECT_EQ(changed, std::string(c.want) != "0=0 8=1 16=0.5 32=2");
        // One undo step gives the script back.
        if (changed) {
            EXPECT_TRUE(document.undo());
            // Compares the whole text, so the spacing of the script has to survive the edit and
            // the undo too.
            EXPECT_EQ(document.text(), SCRIPT);
        }
    }
}

TEST(SelectionBox, TheBoxSpansTheChosenKeysOfEveryTrack) {
    ScriptDocument document;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        document.load(std::string(SCRIPT) + "\ntrack b\n0:3     -4\n2:0     3\n", "box.tracks", errors));
    // Key 1 of track a is at row 8 with value 1, key 0 of track b at row 24 with value -4. There
    // is no key 9 in track a and no track 5, so those two references must be skipped and not widen
    // the box.
    const SelectionBox box = boxAround(document, {{0, 1}, {1, 0}, {0, 9}, {5, 0}}); // two no longer there
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.firstRow, 8);
    EXPECT_EQ(box.lastRow, 24);
    EXPECT_EQ(box.low, -4.0);
    EXPECT_EQ(box.high, 1.0);
    // With no keys there is nothing to span, and the flag tells so; the case loop above asserts it
    // before it drags.
    EXPECT_TRUE(boxAround(document, {}).empty);
}
