// The timeline's choosing and finding without drawing: rubber bands over lanes and in the curve
// view, the next and previous key, the view fitted to keys and held inside the music, the name
// filter and the window's mutes and solos.
#include "timeline_selection.h"

#include "track.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Rows: a at 0, 16, 96, 256; b at 128, 196; c has none.
const std::string SCRIPT = "track a\n0 0.5\n16 1\n96 -1\n256 2\n"
                           "track b\n128 4\n196 6\n"
                           "track c\n";

ScriptDocument loaded(const std::string& text = SCRIPT) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    EXPECT_TRUE(doc.load(text, "t.tracks", errors));
    return doc;
}

TEST(TimelineSelection, RubberBandsTakeTheKeysInsideThem) {
    const ScriptDocument doc = loaded();
    struct Case {
        const char* what;
        std::vector<KeyRef> got, want;
    };
    const std::vector<Case> cases = {
        {"lanes, edges included", keysInRows(doc, {0, 1}, 16, 128), {{0, 1}, {0, 2}, {1, 0}}},
        {"dragged leftwards", keysInRows(doc, {1, 0}, 200.5, 95.5), {{0, 2}, {1, 0}, {1, 1}}},
        {"only the lanes under the band", keysInRows(doc, {1}, 0, 1000), {{1, 0}, {1, 1}}},
        {"between keys", keysInRows(doc, {0, 1}, 17, 95), {}},
        {"a track gone from the script", keysInRows(doc, {7, -1}, 0, 1000), {}},
        {"the curve view: rows and values", keysInBox(doc, 0, 0, 300, 0.75, -2), {{0, 0}, {0, 2}}},
        {"the curve view: values upside down", keysInBox(doc, 0, 300, 0, 2, 1), {{0, 1}, {0, 3}}},
        {"Shift adds to what was chosen",
         joinSelections({{1, 1}, {0, 2}}, {{0, 2}, {0, 0}}),
         {{0, 0}, {0, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// b's two keys are chosen; then the document changes. The selection must keep naming b's keys or
// be emptied, never name another track's.
TEST(TimelineSelection, TheSelectionStaysOnItsTrackOrGoes) {
    const std::string reordered = "track b\n128 4\n196 6\n"
                                  "track a\n0 0.5\n16 1\n96 -1\n256 2\n"
                                  "track c\n";
    struct Case {
        const char* what;
        std::function<void(ScriptDocument&, SelectionGuard&)> change;
        std::vector<KeyRef> want;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](ScriptDocument&, SelectionGuard&) {}, {{1, 0}, {1, 1}}},
        {"a key of another track moved",
         [](ScriptDocument& d, SelectionGuard&) {
             d.moveKeys({{0, 0}}, 4, 0);
         },
         {{1, 0}, {1, 1}}},
        {"the move undone",
         [](ScriptDocument& d, SelectionGuard&) {
             d.moveKeys({{1, 0}}, 4, 0);
             d.undo();
         },
         {{1, 0}, {1, 1}}},
        {"one of its keys deleted",
         [](ScriptDocument& d, SelectionGuard&) {
             d.deleteKeys({{1, 1}});
         },
         {{1, 0}}},
        {"renamed by the panel",
         [](ScriptDocument& d, SelectionGuard& g) {
             d.renameTrack(1, "bee");
             g.renamed(1, "bee");
         },
         {{1, 0}, {1, 1}}},
        {"renamed elsewhere", [](ScriptDocument& d, SelectionGuard&) { d.renameTrack(1, "bee"); }, {}},
        {"a track added", [](ScriptDocument& d, SelectionGuard&) { d.addTrack("d"); }, {}},
        {"another track deleted", [](ScriptDocument& d, SelectionGuard&) { d.deleteTrack(0); }, {}},
        // Index 1 is then a, whose first two keys exist: kept by index, they would be a's.
        {"the script on disk puts b first",
         [&](ScriptDocument& d, SelectionGuard&) {
             std::vector<std::string> errors;
             d.replaceText(reordered, errors);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptDocument doc = loaded();
        SelectionGuard guard;
        std::vector<KeyRef> selection;
        guard.keepValid(doc, selection); // the panel's first frame, before anything is chosen
        selection = {{1, 0}, {1, 1}};
        guard.keepValid(doc, selection);
        c.change(doc, guard);
        guard.keepValid(doc, selection);
        EXPECT_EQ(selection, c.want);
    }
}

TEST(TimelineSelection, NextAndPreviousKeyFromARow) {
    const ScriptDocument doc = loaded();
    struct Case {
        int track, row, direction;
        bool found;
        int want;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1, true, 16},
                                           {0, 16, 1, true, 96}, // from a key, the one after it
                                           {0, 17, -1, true, 16},
                                           {0, 16, -1, true, 0},  // from a key, the one before it
                                           {0, 0, -1, false, 0},  // nothing before the first
                                           {0, 256, 1, false, 0}, // nothing after the last
                                           {0, -50, 1, true, 0},
                                           {1, 1000, -1, true, 196},
                                           {2, 10, 1, false, 0},    // a track without keys
                                           {9, 10, 1, false, 0}}) { // no such track
        SCOPED_TRACE(std::to_string(c.track) + " " + std::to_string(c.row) + " " +
                     std::to_string(c.direction));
        int row = 0;
        EXPECT_EQ(neighbourKeyRow(doc, c.track, c.row, c.direction, row), c.found);
        if (c.found) {
            EXPECT_EQ(row, c.want);
        }
    }
    EXPECT_DOUBLE_EQ(meanValue(doc, {{0, 0}, {0, 2}, {1, 1}}), (0.5 - 1.0 + 6.0) / 3.0);
    EXPECT_DOUBLE_EQ(meanValue(doc, {}), 0.0);
}

TEST(TimelineSelection, FitAndZoomStayInsideTheMusic) {
    const ScriptDocument doc = loaded();
    int first = 0, last = 0;
    ASSERT_TRUE(keySpan(doc, {}, first, last)); // nothing chosen: every key
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 256);
    ASSERT_TRUE(keySpan(doc, {{0, 1}, {1, 0}}, first, last));
    EXPECT_EQ(first, 16);
    EXPECT_EQ(last, 128);
    EXPECT_FALSE(keySpan(loaded("track c\n"), {}, first, last));

    // 16 to 128 with a beat (8 rows) either side: 128 rows over 640 pixels.
    TimelineView v = fitView(16, 128, 640.0, 2304.0);
    EXPECT_DOUBLE_EQ(v.pixelsPerRow, 5.0);
    EXPECT_DOUBLE_EQ(v.firstRow, 8.0);
    // One key: a bar and a beat either side around it, but no more than 16 pixels before row 0.
    v = fitView(0, 0, 480.0, 2304.0);
    EXPECT_DOUBLE_EQ(v.pixelsPerRow, 10.0);
    EXPECT_DOUBLE_EQ(v.firstRow, -1.6);
    // Keys near the end: the view stops a bar past the music (2304 + 32 = 2336).
    v = fitView(2330, 2334, 480.0, 2304.0);
    EXPECT_DOUBLE_EQ(v.firstRow + 480.0 / v.pixelsPerRow, 2336.0);

    struct Case {
        const char* what;
        TimelineView in;
        double endRow;
        TimelineView want;
    };
    for (const Case& c : std::vector<Case>{
             {"bars before 0 are not shown: 16 pixels at most", {-40.0, 2.0}, 2304.0, {-8.0, 2.0}},
             {"zoomed out to the whole music and a bar", {100.0, 0.01}, 2304.0, {-16.0 * 2336 / 984, 984.0 / 2336}},
             {"scrolled past the end", {2300.0, 2.0}, 2304.0, {2336.0 - 500.0, 2.0}},
             {"zoomed in no further than the limit", {10.0, 500.0}, 2304.0, {10.0, MAX_PIXELS_PER_ROW}},
             {"music of unknown length: open on the right", {5000.0, 0.5}, 0.0, {5000.0, 0.5}},
             {"music shorter than the width: the whole of it", {50.0, 1.0}, 8.0, {-16.0 / 24.6, 24.6}},
         }) {
        SCOPED_TRACE(c.what);
        const TimelineView got = limitView(c.in, 1000.0, c.endRow);
        EXPECT_NEAR(got.firstRow, c.want.firstRow, 1e-9);
        EXPECT_NEAR(got.pixelsPerRow, c.want.pixelsPerRow, 1e-12);
    }
}

TEST(TimelineSelection, TheFilterFindsOneTrackOfMany) {
    TimelineLanes lanes;
    for (const char* name :
         {"post:flash", "post:whiteout", "sky:sun.r", "sky:sun.g", "tunnel:speed", "Scene"})
        lanes.lanes.push_back(TimelineLane{name, -1, nullptr, 0});
    for (int i = 0; i < 200; i++)
        lanes.lanes.push_back(TimelineLane{"many:t" + std::to_string(i), -1, nullptr, 0});
    struct Case {
        const char* filter;
        std::vector<int> want;
    };
    for (const Case& c : std::vector<Case>{{"", {}},
                                           {"fla", {0}},
                                           {"SUN", {2, 3}},
                                           {"sun g", {3}},
                                           {"  po   wh ", {1}},
                                           {"scene", {5}},
                                           {"t199", {205}},
                                           {"nothing", {}}}) {
        SCOPED_TRACE(c.filter);
        std::vector<int> want = c.want;
        if (std::string(c.filter).empty()) {
            for (int i = 0; i < 206; i++)
                want.push_back(i);
        }
        EXPECT_EQ(filterLanes(lanes, c.filter), want);
    }
}

TEST(TimelineSelection, MutedAndSoloedTracks) {
    TrackMutes m;
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(m.silenced("a:x"));
    TrackMutes::toggle(m.muted, {"a:x"});
    EXPECT_TRUE(m.silenced("a:x"));
    EXPECT_FALSE(m.silenced("a:y"));
    // A group follows its first track: b's two tracks soloed together, everything else silent.
    TrackMutes::toggle(m.soloed, {"b:x", "b:y"});
    EXPECT_FALSE(m.silenced("b:x"));
    EXPECT_FALSE(m.silenced("b:y"));
    EXPECT_TRUE(m.silenced("a:y"));
    TrackMutes::toggle(m.muted, {"b:y"}); // muted wins over soloed
    EXPECT_TRUE(m.silenced("b:y"));
    TrackMutes::toggle(m.soloed, {"b:x", "b:y"});
    TrackMutes::toggle(m.muted, {"a:x", "b:y"});
    EXPECT_TRUE(m.empty());
}

} // namespace
