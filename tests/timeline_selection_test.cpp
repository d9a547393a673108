// The timeline's choosing and finding without drawing: rubber bands over lanes and in the curve
// view, the selection held through every edit, the next and previous key, the view fitted to keys
// and held inside the music, the name filter and the window's mutes and solos.
#include "timeline_selection.h"

#include "track.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Rows: a at 0, 16, 96, 256; b at 128, 196; c has none.
const std::string SCRIPT = "track a\n0 0.5\n16 1\n96 -1\n256 2\n"
                           "track b\n128 4\n196 6\n"
                           "track c\n";

// Each caller gets its own document, so edits made in one case cannot reach the next. A script
// that fails to load is reported by EXPECT_TRUE but does not stop the caller, which then goes on
// with whatever the document holds.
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
    // The searches run while this table is built, before the loop sets its traces; the loop only
    // compares. Results are in track and then key order, whatever order the tracks are asked for:
    // {1, 0} from 200.5 back to 95.5 gives a's 96 first, then b's 128 and 196, while a's 256 lies
    // outside. Unknown track indexes such as 7 and -1 contribute nothing.
    const std::vector<Case> cases = {
        {"lanes, edges included", keysInRows(doc, {0, 1}, 16, 128), {{0, 1}, {0, 2}, {1, 0}}},
        {"dragged leftwards", keysInRows(doc, {1, 0}, 200.5, 95.5), {{0, 2}, {1, 0}, {1, 1}}},
        {"only the lanes under the band", keysInRows(doc, {1}, 0, 1000), {{1, 0}, {1, 1}}},
        {"between keys", keysInRows(doc, {0, 1}, 17, 95), {}},
        {"a track gone from the script", keysInRows(doc, {7, -1}, 0, 1000), {}},
        {"the curve view: rows and values", keysInBox(doc, 0, 0, 300, 0.75, -2), {{0, 0}, {0, 2}}},
        {"the curve view: values upside down", keysInBox(doc, 0, 300, 0, 2, 1), {{0, 1}, {0, 3}}},
    };
    // In the curve view a key must fit in both directions. Rows 0 to 300 hold all four keys of a,
    // but values -2 to 0.75 keep just 0.5 and -1, keys 0 and 2. Values 2 to 1 keep the keys at 1
    // and 2, which lie exactly on the edges, although both corners are given in reverse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// Keys as a person names them: track and row.
using Chosen = std::vector<std::pair<std::string, int>>;

// Turns names and rows into the indexes the document has at this moment, so the result is good
// only until the next edit. The order of the input is kept, sorted or not: {b, 196}, {a, 96}
// becomes {1, 1}, {0, 2}. A missing key fails the test but is still added, with its negative
// index.
std::vector<KeyRef> refsOf(const ScriptDocument& doc, const Chosen& keys) {
    std::vector<KeyRef> refs;
    for (const auto& k : keys) {
        const int track = doc.findTrack(k.first);
        const int key = doc.keyAt(track, k.second);
        EXPECT_GE(key, 0) << k.first << " has no key on row " << k.second;
        refs.push_back(KeyRef{track, key});
    }
    return refs;
}

// The way back from refsOf: the selection is asked for its keys in the document as it now stands,
// and their indexes are read as names and rows. Comparing these instead of indexes lets a case
// expect the same key after its index has changed. The order is that of refs(), so the expected
// lists run by track and then row.
Chosen chosenOf(const ScriptDocument& doc, const KeySelection& selection) {
    Chosen out;
    for (const KeyRef& r : selection.refs(doc))
        out.emplace_back(doc.tracks()[r.track].name, doc.tracks()[r.track].keys[r.key].row);
    return out;
}

// Keys are chosen, then the document changes: the selection must name the same keys wherever they
// now stand (or none, where they are gone), and never a key nobody chose.
TEST(TimelineSelection, TheSelectionNamesItsKeysThroughEveryEdit) {
    using D = ScriptDocument;
    using S = KeySelection;
    // The same keys as SCRIPT with the first two tracks exchanged: b goes from index 1 to 0 and a
    // from 0 to 1. A selection holding on to bare indexes would end up on keys of the wrong track.
    const std::string reordered = "track b\n128 4\n196 6\n"
                                  "track a\n0 0.5\n16 1\n96 -1\n256 2\n"
                                  "track c\n";
    // The drop's pulse: a scale by 1.25 around 17:0 carries 19:2 (row 624) past 20:0 (640), which stays.
    const std::string pulse = "track ball step\n0:0 0\n16:0 4.4 smooth\n16:1 3.1 linear\n16:2 2.5\n"
                              "17:0 3.2 linear\n17:2 2.6\n18:0 3.3 linear\n18:2 2.7\n19:0 3.4 linear\n"
                              "19:2 2.8\n20:0 3.5 linear\n20:2 2.9\n21:0 3.6 linear\n";
    // The keys from 17:0 to 19:2 as rows, at 32 rows a bar and 8 a beat: 17:2 is 17 * 32 + 2 * 8 =
    // 560. The key at 20:0, row 640, is left out on purpose, as the one to be overtaken.
    const Chosen pulseChosen = {{"ball", 544}, {"ball", 560}, {"ball", 576},
                                {"ball", 592}, {"ball", 608}, {"ball", 624}};
    // Stands for the script changed on disk: the text is replaced within the same document, so
    // undo can still bring the former one back, as a later case does.
    const auto replace = [](D& d, const std::string& text) {
        std::vector<std::string> errors;
        EXPECT_TRUE(d.replaceText(text, errors));
    };
    // One edit and what should be chosen after it. The change gets the selection as well as the
    // document, because some edits act on the chosen keys and others change the selection itself.
    // An empty list after it means that nothing may stay chosen.
    struct Case {
        const char* what;
        std::string script;
        Chosen before;
        std::function<void(D&, S&)> change;
        Chosen after;
    };
    // Literal references in the edits are indexes into SCRIPT, track and then key: {0, 0} is a's
    // key on row 0, {0, 2} the one on 96 and {1, 1} is b's on 196. Edits on s.refs(d) act on the
    // chosen keys instead.
    const std::vector<Case> cases = {
        {"nothing changed", SCRIPT, {{"b", 128}, {"b", 196}}, [](D&, S&) {}, {{"b", 128}, {"b", 196}}},
        // Moves.
        {"the chosen keys moved", SCRIPT, {{"a", 16}, {"b", 128}},
         [](D& d, S& s) { d.moveKeys(s.refs(d), 8, 0.0f); }, {{"a", 24}, {"b", 136}}},
        {"a key of another track moved", SCRIPT, {{"b", 128}, {"b", 196}},
         [](D& d, S&) { d.moveKeys({{0, 0}}, 4, 0.0f); }, {{"b", 128}, {"b", 196}}},
        {"a move undone", SCRIPT, {{"a", 16}, {"b", 128}},
         [](D& d, S& s) {
             d.moveKeys(s.refs(d), 8, 0.0f);
             d.undo();
         },
         {{"a", 16}, {"b", 128}}},
        {"a move undone and redone", SCRIPT, {{"a", 16}, {"b", 128}},
         [](D& d, S& s) {
             // The selection is not called between the move and the end of the redo, so it has to
             // come out right after three changes at once.
             d.moveKeys(s.refs(d), 8, 0.0f);
             d.undo();
             d.redo();
         },
         {{"a", 24}, {"b", 136}}},
        {"a drag: the text put back and moved again every frame", SCRIPT, {{"a", 16}, {"b", 128}},
         [](D& d, S& s) {
             // The frames of a drag: every offset counts from the text at the gesture's start, so
             // the revert must come before the move. The last offset of 10 takes 16 to 26; without
             // the reverts the offsets would add up to 55 and give 71. The references are asked
             // for after the revert, since they must fit the text that is about to be moved.
             d.beginGesture();
             for (int offset = 1; offset <= 10; offset++) {
                 d.revertGesture();
                 d.moveKeys(s.refs(d), offset, 0.0f);
             }
             d.endGesture();
         },
         {{"a", 26}, {"b", 138}}},
        // Scales: keys change places among the others, and lose their rows to one another.
        {"a scale carries a key past one that stays", SCRIPT, {{"a", 16}, {"a", 96}},
         [](D& d, S& s) { d.scaleKeys(s.refs(d), 3.0, 0, 1.0, 0.0); }, {{"a", 48}, {"a", 288}}},
        {"that scale undone", SCRIPT, {{"a", 16}, {"a", 96}},
         [](D& d, S& s) {
             // Tripled from row 0, 96 becomes 288 and passes the unchosen key on 256, so the
             // chosen key's index goes from 2 to 3. The undo has to bring the choice back to index
             // 2, not leave it on the key at 256.
             d.scaleKeys(s.refs(d), 3.0, 0, 1.0, 0.0);
             d.undo();
         },
         {{"a", 16}, {"a", 96}}},
        {"the drop's pulse scaled by 1.25 around 17:0 and undone", pulse, pulseChosen,
         [](D& d, S& s) {
             // 19:2 is 80 rows after the pivot at 544, so it lands on 544 + 80 * 1.25 = 644,
             // beyond the unchosen 640. The two change places, and change back with the undo.
             d.scaleKeys(s.refs(d), 1.25, 544, 1.0, 0.0);
             d.undo();
         },
         pulseChosen},
        {"the drop's pulse scaled, undone and redone", pulse, pulseChosen,
         [](D& d, S& s) {
             // After the redo, row 624 holds the key that came from 608 (544 + 64 * 1.25), while
             // the key that stood on 624 is on 644. Rows alone therefore do not tell which key is
             // which, and the unchosen key on 640 sits between two chosen ones.
             d.scaleKeys(s.refs(d), 1.25, 544, 1.0, 0.0);
             d.undo();
             d.redo();
         },
         {{"ball", 544}, {"ball", 564}, {"ball", 584}, {"ball", 604}, {"ball", 624}, {"ball", 644}}},
        {"a chosen key scaled onto another's row takes it", SCRIPT, {{"a", 96}},
         [](D& d, S& s) { d.scaleKeys(s.refs(d), 8.0 / 3.0, 0, 1.0, 0.0); }, {{"a", 256}}},
        {"and undone, the key it took stays unchosen", SCRIPT, {{"a", 96}},
         [](D& d, S& s) {
             // 96 * 8 / 3 is 256, the row of a's last key, which gives way. The undo brings that
             // key back, and it must not be chosen just because a chosen key stood on its row for
             // a while.
             d.scaleKeys(s.refs(d), 8.0 / 3.0, 0, 1.0, 0.0);
             d.undo();
         },
         {{"a", 96}}},
        {"two chosen keys scaled onto one row leave one", SCRIPT, {{"a", 0}, {"a", 16}},
         [](D& d, S& s) { d.scaleKeys(s.refs(d), 0.01, 0, 1.0, 0.0); }, {{"a", 0}}},
        {"and undone, both are back and chosen", SCRIPT, {{"a", 0}, {"a", 16}},
         [](D& d, S& s) {
             // 16 * 0.01 is 0.16, which ends on row 0 beside the key already there, and one key is
             // left. The undo has to make two chosen keys out of that one again.
             d.scaleKeys(s.refs(d), 0.01, 0, 1.0, 0.0);
             d.undo();
         },
         {{"a", 0}, {"a", 16}}},
        // Keys deleted, inserted and pasted among the chosen ones.
        {"a key deleted before the chosen one", SCRIPT, {{"a", 96}}, [](D& d, S&) { d.deleteKeys({{0, 0}}); },
         {{"a", 96}}},
        {"one of the chosen keys deleted", SCRIPT, {{"b", 128}, {"b", 196}},
         [](D& d, S&) { d.deleteKeys({{1, 1}}); }, {{"b", 128}}},
        {"a key inserted before the chosen one", SCRIPT, {{"a", 16}},
         [](D& d, S&) { d.insertKey(0, 5, 1.0f, KEY_STEP); }, {{"a", 16}}},
        {"a key pasted before the chosen one", SCRIPT, {{"a", 96}},
         [](D& d, S&) { d.pasteKeys(0, 50, {{0, 7.0f, KEY_STEP}}); }, {{"a", 96}}},
        {"a key pasted onto the chosen one's row replaces it, still chosen", SCRIPT, {{"a", 96}},
         [](D& d, S&) { d.pasteKeys(0, 96, {{0, 7.0f, KEY_STEP}}); }, {{"a", 96}}},
        // Interpolation and value.
        {"interpolation set", SCRIPT, {{"a", 16}, {"b", 128}},
         [](D& d, S& s) { d.setInterpolation(s.refs(d), KEY_LINEAR); }, {{"a", 16}, {"b", 128}}},
        {"value set", SCRIPT, {{"a", 16}, {"b", 128}}, [](D& d, S& s) { d.setValue(s.refs(d), 3.0f); },
         {{"a", 16}, {"b", 128}}},
        // Tracks renamed, added and removed.
        {"its track renamed", SCRIPT, {{"b", 128}, {"b", 196}}, [](D& d, S&) { d.renameTrack(1, "bee"); },
         {{"bee", 128}, {"bee", 196}}},
        {"a track added", SCRIPT, {{"b", 128}, {"b", 196}}, [](D& d, S&) { d.addTrack("d"); },
         {{"b", 128}, {"b", 196}}},
        {"another track deleted", SCRIPT, {{"b", 128}, {"b", 196}}, [](D& d, S&) { d.deleteTrack(0); },
         {{"b", 128}, {"b", 196}}},
        {"its track deleted", SCRIPT, {{"b", 128}, {"b", 196}}, [](D& d, S&) { d.deleteTrack(1); }, {}},
        {"its track deleted and brought back", SCRIPT, {{"b", 128}, {"b", 196}},
         [](D& d, S&) {
             // With the track gone nothing is chosen, as the case before shows, yet the undo must
             // bring the choice back along with the keys.
             d.deleteTrack(1);
             d.undo();
         },
         {{"b", 128}, {"b", 196}}},
        // The script taken from disk: keys that stay on their rows in a track of the same name.
        {"the script on disk puts b first", SCRIPT, {{"b", 128}, {"b", 196}},
         [&](D& d, S&) { replace(d, reordered); }, {{"b", 128}, {"b", 196}}},
        {"the script on disk moves a chosen key", SCRIPT, {{"b", 128}, {"b", 196}},
         [&](D& d, S&) { replace(d, "track a\n0 0.5\n16 1\n96 -1\n256 2\ntrack b\n130 4\n196 6\n"); },
         {{"b", 196}}},
        {"the script on disk gives a chosen key another value", SCRIPT, {{"b", 128}},
         [&](D& d, S&) { replace(d, "track a\n0 0.5\n16 1\n96 -1\n256 2\ntrack b\n128 5\n196 6\n"); },
         {{"b", 128}}},
        {"the script on disk renames its track", SCRIPT, {{"b", 128}},
         [&](D& d, S&) { replace(d, "track a\n0 0.5\n16 1\n96 -1\n256 2\ntrack bee\n128 4\n196 6\n"); },
         {}},
        {"the script on disk, undone", SCRIPT, {{"a", 16}, {"b", 128}},
         [&](D& d, S&) {
             // b's index changes from 1 to 0 and back, and a's the other way round; the choice has
             // to follow both exchanges.
             replace(d, reordered);
             d.undo();
         },
         {{"a", 16}, {"b", 128}}},
        {"the file read again as a new script", SCRIPT, {{"b", 128}, {"b", 196}},
         [&](D& d, S&) {
             // A load instead of a replacement: the chosen keys are still found by track name and
             // row, although b now comes first.
             std::vector<std::string> errors;
             d.load(reordered, "t.tracks", errors);
         },
         {{"b", 128}, {"b", 196}}},
        // Choosing more.
        {"Shift adds to what was chosen", SCRIPT, {{"b", 196}, {"a", 96}},
         [](D& d, S& s) { s.add(d, {{0, 2}, {0, 0}}); }, {{"a", 0}, {"a", 96}, {"b", 196}}},
        {"Ctrl drops one", SCRIPT, {{"b", 196}, {"a", 96}}, [](D& d, S& s) { s.remove(d, {0, 2}); },
         {{"b", 196}}},
    };
    // A new document and selection for each case, with the keys chosen before the change is run.
    // The references from refsOf are used up by set(), so nothing here relies on old indexes once
    // the document has changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptDocument doc = loaded(c.script);
        KeySelection selection;
        selection.set(doc, refsOf(doc, c.before));
        c.change(doc, selection);
        EXPECT_EQ(chosenOf(doc, selection), c.after);
        // any() must agree with the keys refs() gives, also where a track was deleted or renamed
        // on disk and the selection was never told to clear itself.
        EXPECT_EQ(selection.any(doc), !c.after.empty());
    }
}

TEST(TimelineSelection, NextAndPreviousKeyFromARow) {
    const ScriptDocument doc = loaded();
    struct Case {
        int track, row, direction;
        bool found;
        int want;
    };
    // A direction of 1 looks for later rows and -1 for earlier ones. The starting row need not
    // hold a key or lie within the track: -50 finds the key on 0, and 1000 looking back finds 196.
    // Where nothing is found, the last column is only a filler.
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
        // The row is compared only after a find; what a failed search leaves in it is not part of
        // what is tested.
        if (c.found) {
            EXPECT_EQ(row, c.want);
        }
    }
    // The three keys are a's on 0 and 96 and b's on 196, so the mean is 5.5 / 3 across two tracks.
    // No keys at all give 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(meanValue(doc, {{0, 0}, {0, 2}, {1, 1}}), (0.5 - 1.0 + 6.0) / 3.0);
    EXPECT_DOUBLE_EQ(meanValue(doc, {}), 0.0);
}

TEST(TimelineSelection, FitAndZoomStayInsideTheMusic) {
    const ScriptDocument doc = loaded();
    int first = 0, last = 0;
    // An empty list means the whole document here, unlike in meanValue, where it means no keys.
    // The span runs across tracks: the second call takes its first row from a and its last from b.
    // With no key in the document there is no span, and the answer is false.
    ASSERT_TRUE(keySpan(doc, {}, first, last)); // nothing chosen: every key
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 256);
    ASSERT_TRUE(keySpan(doc, {{0, 1}, {1, 0}}, first, last));
    EXPECT_EQ(first, 16);
    EXPECT_EQ(last, 128);
    EXPECT_FALSE(keySpan(loaded("track c\n"), {}, first, last));

    // 16 to 128 with a beat (8 rows) either side: 128 rows over 640 pixels.
    TimelineView v = fitView(16, 128, 640.0, 2304.0);
    // The beats on either side make it rows 8 to 136, and 640 / 128 is 5 pixels a row.
    EXPECT_DOUBLE_EQ(v.pixelsPerRow, 5.0);
    EXPECT_DOUBLE_EQ(v.firstRow, 8.0);
    // One key: a bar and a beat either side around it, but no more than 16 pixels before row 0.
    v = fitView(0, 0, 480.0, 2304.0);
    // The view is 48 rows wide, a bar with a beat on each side, so 480 pixels give 10 a row.
    // Centred on row 0 it would begin at -24, but 16 pixels are only 1.6 rows, and the limit wins.
    EXPECT_DOUBLE_EQ(v.pixelsPerRow, 10.0);
    EXPECT_DOUBLE_EQ(v.firstRow, -1.6);
    // Keys near the end: the view stops a bar past the music (2304 + 32 = 2336).
    v = fitView(2330, 2334, 480.0, 2304.0);
    // A beat after the last key would already be row 2342, so the view has to be pulled back until
    // its right edge is on 2336.
    EXPECT_DOUBLE_EQ(v.firstRow + 480.0 / v.pixelsPerRow, 2336.0);

    // Keys at the ends of what a script holds: their span does not fit an int, and fitting them
    // must not wrap round to a bar and a half at the music's end.
    struct Fit {
        const char* what;
        int first, last;
        double endRow;
        TimelineView want;
    };
    // With 16 of the 1000 pixels kept before row 0, 984 are left for 2336 rows: about 0.421 pixels
    // a row, with the first row near -38. Without a known end, nothing holds the zoom but its own
    // floor: 1000 pixels over some 2.1 thousand million rows would be below 1e-6.
    for (const Fit& c : std::vector<Fit>{
             {"-16 to the largest row: the whole music and a bar", -16, 2147483647, 2304.0,
              {-16.0 * 2336 / 984, 984.0 / 2336}},
             {"the smallest row to the largest: the same", -2147483647 - 1, 2147483647, 2304.0,
              {-16.0 * 2336 / 984, 984.0 / 2336}},
             {"music of unknown length: from a beat before the first key, zoomed out to the limit", -16,
              2147483647, 0.0, {-24.0, 1e-6}},
         }) {
        SCOPED_TRACE(c.what);
        const TimelineView got = fitView(c.first, c.last, 1000.0, c.endRow);
        EXPECT_NEAR(got.firstRow, c.want.firstRow, 1e-6);
        // The zoom can be as small as 1e-6, so its tolerance has to be far finer than the one for
        // rows; with 1e-6 a zoom of zero would nearly pass.
        EXPECT_NEAR(got.pixelsPerRow, c.want.pixelsPerRow, 1e-12);
    }

    struct Case {
        const char* what;
        TimelineView in;
        double endRow;
        TimelineView want;
    };
    // At 2 pixels a row, 16 pixels are 8 rows, hence -8 on the left, and 1000 pixels are 500 rows,
    // hence 2336 - 500 on the right. Music of 8 rows is 40 with its bar, and 984 / 40 gives 24.6.
    // An end row of 0 means unknown, not empty, so the view at 5000 stays as it is.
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
    // These take indexes 6 to 205, after the six named lanes, so "many:t199" is lane 205.
    for (int i = 0; i < 200; i++)
        lanes.lanes.push_back(TimelineLane{"many:t" + std::to_string(i), -1, nullptr, 0});
    struct Case {
        const char* filter;
        std::vector<int> want;
    };
    // The filter is split at spaces, and a name must contain all the words, in either case of
    // letters: "sun g" keeps sky:sun.g and drops sky:sun.r. Extra spaces do not count as words,
    // and results are indexes in lane order.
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
        // An empty filter keeps all 6 + 200 lanes, too many to write out in the table.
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
    // a:y was never muted; it is silent just because something else is soloed.
    EXPECT_TRUE(m.silenced("a:y"));
    TrackMutes::toggle(m.muted, {"b:y"}); // muted wins over soloed
    EXPECT_TRUE(m.silenced("b:y"));
    // Both tracks are in the set, so the toggle takes both out. The next one does the same for a:x
    // and b:y, which were muted by separate calls, and with both sets bare the mutes count as
    // empty again.
    TrackMutes::toggle(m.soloed, {"b:x", "b:y"});
    TrackMutes::toggle(m.muted, {"a:x", "b:y"});
    EXPECT_TRUE(m.empty());
}

// Soloing a track of one scene must not switch the picture to another: the tracks that choose what
// is shown, "scene" and those whose header's comment begins with "structural", play on.
TEST(TimelineSelection, ASoloNeverSilencesTheTracksThatChooseThePicture) {
    // The near misses matter as much as the hits: capitals and a missing space after the # are
    // accepted, and a # inside a quoted name starts no comment. "structurally" is a different
    // word, "not structural" does not begin with it, and comments on a line of their own or on a
    // key do not belong to a header.
    const ScriptDocument doc = loaded("track scene step\n0 0\n"
                                      "track tunnel:cut  # structural: picks the shot\n"
                                      "track sky:mode linear #Structural, like the cut\n"
                                      "track \"odd # name\"   # structural\n"
                                      "track post:glow  # not structural\n"
                                      "track post:flash # structurally nothing\n"
                                      "# structural, but above the header\n"
                                      "track tunnel:ball.r\n0 1  # structural, but on a key\n");
    EXPECT_EQ(structuralTracks(doc),
              (std::set<std::string>{"scene", "tunnel:cut", "sky:mode", "odd # name"}));
    TrackMutes m;
    // The kept names are handed over by the caller; toggling a solo does not gather them. They
    // must be set again when the script's headers change, or a solo goes by the old list.
    m.kept = structuralTracks(doc);
    TrackMutes::toggle(m.soloed, {"tunnel:ball.r"});
    for (const char* kept : {"scene", "tunnel:cut", "sky:mode", "odd # name", "tunnel:ball.r"})
        EXPECT_FALSE(m.silenced(kept)) << kept;
    // sky:sun.r is not in this script: silencing goes by name alone, without asking whether the
    // track exists.
    for (const char* silent : {"post:glow", "post:flash", "sky:sun.r"})
        EXPECT_TRUE(m.silenced(silent)) << silent;
    // A mute is asked for by name, and is obeyed.
    TrackMutes::toggle(m.muted, {"scene"});
    // The solo is still on and "scene" is still among the kept names, so this also fixes the
    // order: a mute is looked at before either of them.
    EXPECT_TRUE(m.silenced("scene"));
}

} // namespace
