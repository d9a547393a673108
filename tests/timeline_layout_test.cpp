// Edit mode's window shared between the picture and the timeline panel, without GL: the picture
// letterboxed above the splitter at the demo's shape, the panel's default and dragged heights kept
// within bounds, four lanes at 800 x 450, bar numbers' room in a tall window. Expected rectangles
// worked out by hand from the measures in the comments.
#include "timeline_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const ScreenRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

} // namespace

TEST(PictureFit, LargestRectangleOfThePicturesShapeCentred) {
    const struct {
        ScreenRect area;
        const char* want;
    } cases[] = {
        {{0, 0, 960, 540}, "0,0 960x540"},      // the picture's own size
        {{0, 0, 1280, 720}, "0,0 1280x720"},    // the same shape
        {{0, 0, 1280, 390}, "293,0 693x390"},   // wide: 390 * 16 / 9 = 693.3
        {{0, 0, 500, 489}, "0,104 500x281"},    // tall: 500 * 9 / 16 = 281.25, (489 - 281) / 2
        {{10, 20, 100, 100}, "10,42 100x56"},   // offset area: 56.25 tall, 22 above
        {{0, 0, 1000, 1000}, "0,219 1000x563"}, // 437 pixels of bars: the odd one above
        {{0, 0, 0, 100}, "0,0 0x0"},            // nothing to fit into
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(fitPicture(c.area, 960, 540)), c.want) << text(c.area);
}

TEST(TimelineLayout, DefaultAndDraggedHeights) {
    // The panel's fixed part (title 19, padding 8, status 13, spacings, ruler 22, waveform 40,
    // levels 10, a header 19, padding 8) is 159 pixels; lanes are 24 apart; the curve box 48 to 90.
    const struct {
        int width, height, asked;
        const char* picture;
        int panelTop, panelHeight, curve, lanes, names;
    } cases[] = {
        // 45% of 450 is 203, too short for four lanes: 159 + 48 + 4 * 24 = 303.
        {800, 450, 0, "274,0 251x141", 147, 303, 48, 4, 200},
        // Tall: 405 high, the picture full width in the 489 above the splitter.
        {500, 900, 0, "0,104 500x281", 495, 405, 90, 6, 125},
        {1280, 720, 0, "293,0 693x390", 396, 324, 69, 4, 230},
        // Dragged taller: the picture keeps 90 pixels above the 6 of the splitter.
        {800, 450, 1000, "320,0 160x90", 96, 354, 90, 4, 200},
        // Dragged shorter: one lane is the least, 159 + 48 + 24.
        {800, 450, 10, "210,0 379x213", 219, 231, 48, 1, 200},
        {1280, 720, 500, "450,0 380x214", 220, 500, 90, 10, 230},
        // A window too short for both: the panel fills it but for the splitter; no picture.
        {300, 200, 0, "0,0 0x0", 6, 194, 48, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " asked " +
                     std::to_string(c.asked));
        const TimelineLayout l = layoutTimeline(c.width, c.height, c.asked, 960, 540);
        EXPECT_EQ(text(l.picture), c.picture);
        EXPECT_EQ(l.panelTop, c.panelTop);
        EXPECT_EQ(l.panelHeight, c.panelHeight);
        EXPECT_EQ(l.splitterTop, c.panelTop - TimelineMeasure::SPLITTER);
        EXPECT_EQ(l.curveHeight, c.curve);
        EXPECT_EQ(l.lanesVisible, c.lanes);
        EXPECT_EQ(l.nameWidth, c.names);
        EXPECT_LE(l.picture.y + l.picture.height, l.splitterTop) << "the picture ends above the splitter";
    }
}

TEST(TimelineLayout, TallWindowLeavesTheRulerRoomForBarNumbers) {
    // A bar is 32 rows, 64 pixels at the default zoom; the ruler needs at least one whole bar.
    const TimelineLayout l = layoutTimeline(500, 900, 0, 960, 540);
    const int ruler = 500 - 2 * TimelineMeasure::PADDING - l.nameWidth;
    EXPECT_GE(ruler, 2 * 64);
}

TEST(TimelineLayout, CurveSplitterTakesFromTheLanesOnly) {
    // The curve box as its splitter asks, at least 48 and at most what leaves the fixed 159 and one
    // lane of 24; the panel and the picture stay where the panel's own splitter put them.
    const struct {
        int width, height, asked, askedCurve;
        int panelHeight, curve, lanes;
    } cases[] = {
        {1280, 720, 0, 120, 324, 120, 1},   // (324 - 159 - 120) / 24 = 1.9
        {1280, 720, 0, 500, 324, 141, 1},   // at most 324 - 159 - 24
        {1280, 720, 0, 10, 324, 48, 4},     // at least the least; (324 - 159 - 48) / 24 = 4.9
        {1280, 720, 0, 49, 324, 49, 4},     // within bounds, as asked to the pixel
        {500, 900, 0, 100, 405, 100, 6},    // (405 - 159 - 100) / 24 = 6.1
        {1280, 720, 500, 300, 500, 300, 1}, // a taller panel lets it grow: (500 - 459) / 24
        {800, 450, 10, 200, 231, 48, 1},    // the shortest panel leaves no room to grow
        {300, 200, 0, 100, 194, 48, 0},     // a window too short: the least, no lane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " asked " +
                     std::to_string(c.asked) + " curve " + std::to_string(c.askedCurve));
        const TimelineLayout plain = layoutTimeline(c.width, c.height, c.asked, 960, 540);
        const TimelineLayout l = layoutTimeline(c.width, c.height, c.asked, 960, 540, c.askedCurve);
        EXPECT_EQ(l.panelHeight, c.panelHeight);
        EXPECT_EQ(l.curveHeight, c.curve);
        EXPECT_EQ(l.lanesVisible, c.lanes);
        EXPECT_EQ(l.panelTop, plain.panelTop);
        EXPECT_EQ(text(l.picture), text(plain.picture));
    }
}
