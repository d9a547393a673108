// The script editing model: edits on scripts with comments, musical positions and sections give
// exactly the expected text, untouched text stays byte for byte, and undo brings every step back.
#include "script_document.h"
#include "track_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

// The base text for most edits. A bar is 32 rows and a beat 8, so 0:2 is row 16, 4:0 is row 128
// and 6:0:4 is 6 * 32 + 4 = row 196. Track 0 has keys on rows 0, 16, 96 and 256, track 1 on 128
// and 196. The helpers below address its lines by number and the cases by column, so a line added
// or a blank removed here shifts expected texts throughout.
const std::string LIGHTS = "# lights\n"
                           "section 0:0 intro\n"
                           "section 8:0 \"build 2\"\n"
                           "\n"
                           "track post:flash linear   # flashes\n"
                           "0:0     0.3             # start\n"
                           "0:2     0       step\n"
                           "  96    1               # a plain row\n"
                           "8:0     0.35\n"
                           "\n"
                           "track sky:sun\n"
                           "# leads the first key\n"
                           "4:0   1\n"
                           "6:0:4 2\n";

// LIGHTS with one line replaced (1-based), or removed when `with` is null.
std::string lightsWith(int line, const char* with) {
    std::istringstream in(LIGHTS);
    std::string out, l;
    for (int n = 1; std::getline(in, l); n++) {
        if (n != line)
            out += l + "\n";
        else if (with)
            out += std::string(with) + "\n";
    }
    return out;
}

// LIGHTS with a line inserted after the given 1-based line.
std::string lightsInserting(int after, const std::string& text) {
    std::istringstream in(LIGHTS);
    std::string out, l;
    for (int n = 1; std::getline(in, l); n++) {
        out += l + "\n";
        // The text goes behind the counted line, so 0 or a number past the end inserts nothing.
        if (n == after)
            out += text + "\n";
    }
    return out;
}

// LIGHTS with lines replaced (1-based), a null replacement removing its line.
std::string lightsEdited(const std::map<int, const char*>& with) {
    std::istringstream in(LIGHTS);
    std::string out, l;
    for (int n = 1; std::getline(in, l); n++) {
        const auto at = with.find(n);
        if (at == with.end())
            out += l + "\n";
        else if (at->second)
            out += std::string(at->second) + "\n";
    }
    return out;
}

// One edit with its full expected text. The script before and after must both parse, since the
// test loads the one and parses the other to compare tracks.
struct EditCase {
    const char* name;
    std::string before;
    // May chain several edits with &&, each leaving its own undo step. The test undoes until
    // nothing is left rather than once.
    std::function<bool(ScriptDocument&)> edit;
    // The expected return value of the edit and also the expected modified flag. When false, the
    // text has to equal the one before.
    bool changes;
    std::string after;
};

// Some expected texts chain replace() onto a helper's result, with an offset searched in LIGHTS
// itself. That holds only while the line changed by the helper lies behind the replaced spot or
// keeps its length, so check this when adding such a case.
std::vector<EditCase> editCases() {
    using D = ScriptDocument;
    // Scaled rows are the pivot plus the distance times the factor, rounded. Rows 0, 16 and 96
    // times 0.01 give 0, 0.16 and 0.96, hence 0, 0 and 1: the first two collide and the key
    // already on row 0 stays. Rows 8 and 12 scaled by 0.1 around 10 give 9.8 and 10.2, both row 10
    // after travelling 2 rows each, so the earlier one stays.
    return {
        {"value of a commented key", LIGHTS,
         [](D& d) {
             // The row is the key's own, so only the value's characters change; the comment keeps
             // its column.
             return d.moveKey({0, 0}, 0, 0.5f);
         },
         true, lightsWith(6, "0:0     0.5             # start")},
        {"musical row gains a row part, value column kept", LIGHTS,
         [](D& d) {
             // Row 20 is beat 2 (16) plus 4 rows, which needs the third part: 0:2:4. The two extra
             // characters come out of the blanks behind the position, so the value stays in its
             // column.
             return d.moveKey({0, 1}, 20, 0.0f);
         },
         true, lightsWith(7, "0:2:4   0       step")},
        {"plain row stays plain", LIGHTS,
         [](D& d) {
             // A key written as a plain row number is written back as one, although row 100 could
             // be 3:0:4.
             return d.moveKey({0, 2}, 100, 1.0f);
         },
         true, lightsWith(8, "  100   1               # a plain row")},
        {"a move stops short of the next key", LIGHTS,
         [](D& d) {
             // The next key sits on row 96, so the move to 200 ends on 95 = 2 * 32 + 3 * 8 + 7,
             // written 2:3:7. Keys never pass each other in a move.
             return d.moveKey({0, 1}, 200, 0.0f);
         },
         true, lightsWith(7, "2:3:7   0       step")},
        {"a move stops short of the previous key", LIGHTS,
         [](D& d) {
             // 96 - 200 would be row -104, but the previous key is on row 16, which leaves 17 as
             // the lowest free row.
             return d.moveKeys({{0, 2}}, -200, 0.0f);
         },
         true, lightsWith(8, "  17    1               # a plain row")},
        {"first key stops at row 0", LIGHTS,
         [](D& d) {
             // The offset is limited for the group as a whole: the first key can go back only 128
             // rows, so both do. 128 becomes 0 and 196 becomes 68 = 2:0:4, and their distance of
             // 68 rows is kept.
             return d.moveKeys({{1, 0}, {1, 1}}, -500, 0.0f);
         },
         true, lightsWith(14, "2:0:4 2").replace(LIGHTS.find("4:0   1"), 7, "0:0   1")},
        {"two keys move together", LIGHTS,
         [](D& d) {
             // 96 + 40 = 136 stays plain, and 256 + 40 = 296 = 9:1 stays musical. The first moved
             // key is not held up by the second, which moves along with it.
             return d.moveKeys({{0, 2}, {0, 3}}, 40, 0.0f);
         },
         true,
         lightsWith(8, "  136   1               # a plain row")
             .replace(LIGHTS.find("8:0     0.35"), 12, "9:1     0.35")},
        {"values move together", LIGHTS,
         [](D& d) {
             // The value offset is added to each key's own value, 1 to 1.5 and 2 to 2.5; with a
             // row offset of 0 the positions stay as written.
             return d.moveKeys({{1, 0}, {1, 1}}, 0, 0.5f);
         },
         true, lightsWith(14, "6:0:4 2.5").replace(LIGHTS.find("4:0   1"), 7, "4:0   1.5")},
        {"a value moved by a drag's step reads as written", "track a\n0 0.6\n",
         [](D& d) {
             // In single precision 0.6 + 0.24 prints as 0.84000003. The last argument rounds the
             // sum to multiples of 0.001, which gives the 0.84 a user would type.
             return d.moveKeys({{0, 0}}, 0, 0.24f, 0.001);
         },
         true, "track a\n0 0.84\n"},
        {"a value moved without a step is the sum in single precision", "track a\n0 0.6\n",
         [](D& d) {
             // The same sum without a step: nothing is rounded, so the text carries enough digits
             // to read back as the same float.
             return d.moveKeys({{0, 0}}, 0, 0.24f);
         },
         true, "track a\n0 0.84000003\n"},
        {"a move onto the previous key's row stops one short", LIGHTS,
         [](D& d) {
             // Row 0 is taken by the previous key, so the key ends on row 1 = 0:0:1 instead of
             // replacing it.
             return d.moveKey({0, 1}, 0, 0.0f);
         },
         true, lightsWith(7, "0:0:1   0       step")},
        {"a key between two adjacent rows cannot move", "track a\n0 1\n1 2\n2 3\n",
         [](D& d) {
             // Neighbours on rows 0 and 2 leave no room at all, so the offset shrinks to 0. With
             // the value unchanged too, the edit reports false and leaves no undo step.
             return d.moveKeys({{0, 1}}, 5, 0.0f);
         },
         false, "track a\n0 1\n1 2\n2 3\n"},
        {"large and small values read as written", "track a\n0 1\n",
         [](D& d) {
             // Row offsets count from the paste row: 8 + 0, 8 + 8 and 8 + 16 become 0:1, 0:2 and
             // 0:3. The header names no interpolation, which means step, so these step keys need
             // no word.
             return d.pasteKeys(0, 8, {{0, 100.0f, KEY_STEP}, {8, 1e-6f, KEY_STEP}, {16, 3e9f, KEY_STEP}});
         },
         true, "track a\n0 1\n0:1 100\n0:2 1e-06\n0:3 3e+09\n"},
        {"insert between keys, in the neighbour's layout", LIGHTS,
         [](D& d) { return d.insertKey(0, 40, 0.75f, KEY_LINEAR); }, true,
         lightsInserting(7, "1:1     0.75")},
        {"insert after the last key names its interpolation in the track's column", LIGHTS,
         [](D& d) { return d.insertKey(0, 300, 2.0f, KEY_SMOOTH); }, true,
         lightsInserting(9, "9:1:4   2       smooth")},
        {"insert before the first key stays under its comment", LIGHTS,
         [](D& d) { return d.insertKey(1, 8, 0.5f, KEY_STEP); }, true, lightsInserting(12, "0:1   0.5")},
        {"insert on a taken row", LIGHTS, [](D& d) { return d.insertKey(1, 128, 5.0f, KEY_STEP); }, false,
         LIGHTS},
        {"delete keys of two tracks", LIGHTS,
         [](D& d) {
             // Both references are given as the script stood before the edit. The comment line
             // above the deleted first key of sky:sun stays.
             return d.deleteKeys({{0, 1}, {1, 0}});
         },
         true, lightsWith(13, nullptr).replace(LIGHTS.find("0:2     0       step\n"), 21, "")},
        {"interpolation added before a comment", LIGHTS,
         [](D& d) {
             // The word goes into the column used by the track's other words, and the blanks
             // before the comment shrink so that the comment does not move.
             return d.setInterpolation({{0, 0}}, KEY_SMOOTH);
         },
         true, lightsWith(6, "0:0     0.3     smooth  # start")},
        {"interpolation word replaced", LIGHTS,
         [](D& d) {
             // An existing word is overwritten in place, though the key's value and position stay
             // untouched.
             return d.setInterpolation({{0, 1}}, KEY_RAMP);
         },
         true, lightsWith(7, "0:2     0       ramp")},
        {"the track's own interpolation needs no word", LIGHTS,
         [](D& d) {
             // The key has no word and takes linear from its track's header, so asking for linear
             // changes nothing and must not create an undo step.
             return d.setInterpolation({{0, 3}}, KEY_LINEAR);
         },
         false, LIGHTS},
        {"value of several keys", LIGHTS,
         [](D& d) {
             // Unlike a move, this sets every listed key to the same value whatever it held
             // before.
             return d.setValue({{1, 0}, {1, 1}}, -1.25f);
         },
         true, lightsWith(14, "6:0:4 -1.25").replace(LIGHTS.find("4:0   1"), 7, "4:0   -1.25")},
        {"paste inserts and replaces", LIGHTS,
         [](D& d) {
             // Row 192 is free and gets a new line, 6:0; row 196 holds a key, which is
             // overwritten. Only the linear key names its interpolation, as this track's default
             // is step.
             return d.pasteKeys(1, 192, {{0, 3.0f, KEY_STEP}, {4, 4.0f, KEY_LINEAR}});
         },
         true, lightsWith(14, "6:0:4 4  linear").replace(LIGHTS.find("4:0   1\n"), 8, "4:0   1\n6:0   3\n")},
        {"paste onto another track", LIGHTS,
         [](D& d) {
             // The reverse of the case above: post:flash is linear by its header, so here the step
             // key carries the word and the linear one does not. Row 256 is replaced and 256 + 8 =
             // 264 = 8:1 is added.
             return d.pasteKeys(0, 256, {{0, 1.0f, KEY_LINEAR}, {8, 0.0f, KEY_STEP}});
         },
         true, lightsWith(9, "8:0     1\n8:1     0       step")},
        {"add a track after its group", LIGHTS, [](D& d) { return d.addTrack("post:glow"); }, true,
         lightsInserting(9, "\ntrack post:glow")},
        {"add a track after its group at the end", LIGHTS, [](D& d) { return d.addTrack("sky:moon"); }, true,
         LIGHTS + "\ntrack sky:moon\n"},
        {"add a track of no group", LIGHTS, [](D& d) { return d.addTrack("scene"); }, true,
         LIGHTS + "\ntrack scene\n"},
        {"add a name that needs quotes", LIGHTS, [](D& d) { return d.addTrack("a b"); }, true,
         LIGHTS + "\ntrack \"a b\"\n"},
        {"add a track the script has", LIGHTS, [](D& d) { return d.addTrack("sky:sun"); }, false, LIGHTS},
        {"add a track and key it", LIGHTS,
         [](D& d) { return d.addTrack("tunnel:speed") && d.insertKey(2, 0, 1.0f, KEY_STEP); }, true,
         LIGHTS + "\ntrack tunnel:speed\n0:0     1\n"},
        {"CR LF lines stay CR LF", "track a\r\n0:0  1\r\n",
         [](D& d) {
             // Two edits, so two undo steps. The inserted line has to take the CR LF ending of the
             // script, and the changed line has to keep its own.
             return d.insertKey(0, 8, 2.0f, KEY_STEP) && d.moveKey({0, 0}, 0, 3.0f);
         },
         true, "track a\r\n0:0  3\r\n0:1  2\r\n"},
        {"no newline at the end", "track a\n0 1", [](D& d) { return d.addTrack("b"); }, true,
         "track a\n0 1\n\ntrack b\n"},
        {"tabs and a comment glued to the value", "track a\n\t0:0\t1#one\n",
         [](D& d) {
             // Tabs are kept as they are, and no blank is put between the longer value and the
             // comment that touched the old one.
             return d.moveKey({0, 0}, 8, 10.0f);
         },
         true, "track a\n\t0:1\t10#one\n"},
        {"negative rows stay plain", "track a\n-16 1\n0:1 2\n",
         [](D& d) {
             // No key lies before this one, so nothing limits the move: -16 - 4 = -20. Stopping at
             // row 0 does not apply to a key that starts below it.
             return d.moveKeys({{0, 0}}, -4, 0.0f);
         },
         true, "track a\n-20 1\n0:1 2\n"},

        // Scaling a selection: in time around a row, in value around the mean or zero.
        {"keys scaled in time around a row", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 1}, {0, 2}}, 2.0, 0, 1.0, 0.0); }, true,
         lightsEdited({{7, "1:0     0       step"}, {8, "  192   1               # a plain row"}})},
        {"a key scaled past one that stays takes its line's place", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 1}}, 10.0, 0, 1.0, 0.0); }, true,
         lightsEdited({{7, "  96    1               # a plain row"}, {8, "5:0     0       step"}})},
        {"a scaled key wins the row it lands on", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 1}}, 6.0, 0, 1.0, 0.0); }, true,
         lightsEdited({{7, "3:0     0       step"}, {8, nullptr}})},
        {"of two scaled keys on one row, the one that started there stays", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 0}, {0, 1}, {0, 2}}, 0.01, 0, 1.0, 0.0); }, true,
         lightsEdited({{7, nullptr}, {8, "  1     1               # a plain row"}})},
        {"of two scaled keys on one row that travelled as far, the earlier stays", "track a\n8 1\n12 2\n",
         [](D& d) { return d.scaleKeys({{0, 0}, {0, 1}}, 0.1, 10, 1.0, 0.0); }, true, "track a\n10 1\n"},
        {"keys scaled around a later row", "track a\n0:0 1\n1:0 2\n",
         [](D& d) { return d.scaleKeys({{0, 0}, {0, 1}}, 0.5, 64, 1.0, 0.0); }, true,
         "track a\n1:0 1\n1:2 2\n"},
        {"values scaled around their mean", LIGHTS,
         [](D& d) { return d.scaleKeys({{1, 0}, {1, 1}}, 1.0, 0, 3.0, 1.5); }, true,
         lightsEdited({{13, "4:0   0"}, {14, "6:0:4 3"}})},
        {"values scaled around zero, rounded to a step", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 0}, {0, 3}}, 1.0, 0, 3.0, 0.0, 0.01); }, true,
         lightsEdited({{6, "0:0     0.9             # start"}, {9, "8:0     1.05"}})},
        {"a time factor of zero is refused", LIGHTS,
         [](D& d) { return d.scaleKeys({{0, 1}}, 0.0, 0, 1.0, 0.0); }, false, LIGHTS},
        {"a scale past the largest row is refused", "track a\n0 0\n2000000000 1\n",
         [](D& d) { return d.scaleKeys({{0, 1}}, 2.0, 0, 1.0, 0.0); }, false, "track a\n0 0\n2000000000 1\n"},

        // Tracks: renamed in their header, deleted with their lines.
        {"rename a track, its interpolation and comment kept", LIGHTS,
         [](D& d) { return d.renameTrack(0, "post:glow"); }, true,
         lightsWith(5, "track post:glow  linear   # flashes")},
        {"rename to a name that needs quotes", LIGHTS, [](D& d) { return d.renameTrack(1, "sky:the sun"); },
         true, lightsWith(11, "track \"sky:the sun\"")},
        {"rename a quoted name", "track \"a b\" linear\n0 1\n", [](D& d) { return d.renameTrack(0, "c"); },
         true, "track c     linear\n0 1\n"},
        {"rename onto a name the script has", LIGHTS, [](D& d) { return d.renameTrack(0, "sky:sun"); }, false,
         LIGHTS},
        {"rename to nothing", LIGHTS, [](D& d) { return d.renameTrack(0, ""); }, false, LIGHTS},
        {"delete a track with the blank after it", LIGHTS, [](D& d) { return d.deleteTrack(0); }, true,
         lightsEdited({{5, nullptr}, {6, nullptr}, {7, nullptr}, {8, nullptr}, {9, nullptr}, {10, nullptr}})},
        {"delete the last track with the blank before it", LIGHTS, [](D& d) { return d.deleteTrack(1); },
         true, lightsEdited({{10, nullptr}, {11, nullptr}, {12, nullptr}, {13, nullptr}, {14, nullptr}})},
        {"delete a track with its comment; a section among its keys stays",
         "track a\n0 1\n\n# the b track\ntrack b\n0 1\nsection 1:0 x\n1:0 2\n\ntrack c\n0 3\n",
         [](D& d) { return d.deleteTrack(1); }, true, "track a\n0 1\n\nsection 1:0 x\ntrack c\n0 3\n"},
        {"delete the only track", "# t\ntrack a\n0 1", [](D& d) { return d.deleteTrack(0); }, true, ""},

        // Sections.
        {"add a section between two, in their layout", LIGHTS, [](D& d) { return d.addSection(128, "mid"); },
         true, lightsInserting(2, "section 4:0 mid")},
        {"add a section after the last", "section 0:0   intro\nsection 8:0   build\n",
         [](D& d) { return d.addSection(512, "drop 2"); }, true,
         "section 0:0   intro\nsection 8:0   build\nsection 16:0  \"drop 2\"\n"},
        {"add a section before the first", "section 8:0 b\n", [](D& d) { return d.addSection(0, "a"); }, true,
         "section 0:0 a\nsection 8:0 b\n"},
        {"add the first section above the tracks", "# lights\ntrack a\n0 1\n",
         [](D& d) { return d.addSection(64, "x"); }, true, "# lights\nsection 2:0 x\n\ntrack a\n0 1\n"},
        {"add a section to an empty script", "", [](D& d) { return d.addSection(0, "intro"); }, true,
         "section 0:0 intro\n"},
        {"add a section on a taken row", LIGHTS, [](D& d) { return d.addSection(0, "x"); }, false, LIGHTS},
        {"move a section, its position style kept", LIGHTS, [](D& d) { return d.moveSection(1, 320); }, true,
         lightsWith(3, "section 10:0 \"build 2\"")},
        {"move a plain-row section", "section 8 a\n", [](D& d) { return d.moveSection(0, 100); }, true,
         "section 100 a\n"},
        {"move a section onto another's row", LIGHTS, [](D& d) { return d.moveSection(1, 0); }, false, LIGHTS},
        {"rename a section", LIGHTS, [](D& d) { return d.renameSection(0, "opening"); }, true,
         lightsWith(2, "section 0:0 opening")},
        {"rename a section to a name with a blank", LIGHTS, [](D& d) { return d.renameSection(1, "the build"); },
         true, lightsWith(3, "section 8:0 \"the build\"")},
        {"rename a section to nothing", LIGHTS, [](D& d) { return d.renameSection(0, ""); }, false, LIGHTS},
        {"delete a section", LIGHTS, [](D& d) { return d.deleteSection(1); }, true, lightsWith(3, nullptr)},

        // Edits whose text would not read back as a script: refused, the text as it was.
        {"a track name whose file name would be too long", LIGHTS,
         [](D& d) { return d.addTrack(std::string(300, 'x')); }, false, LIGHTS},
        {"a paste past the largest row", "track a\n2147483640 1\n",
         [](D& d) { return d.pasteKeys(0, 2147483640, {{0, 2.0f, KEY_STEP}, {8, 3.0f, KEY_STEP}}); }, false,
         "track a\n2147483640 1\n"},
        {"a paste before the smallest row", "track a\n0 1\n",
         [](D& d) { return d.pasteKeys(0, -2147483647 - 1, {{-1, 2.0f, KEY_STEP}}); }, false, "track a\n0 1\n"},
        {"a move past the largest row", "track a\n0 0\n2147483640 1\n",
         [](D& d) { return d.moveKeys({{0, 1}}, 8, 0.0f); }, false, "track a\n0 0\n2147483640 1\n"},
        {"a move of negative rows past the smallest row", "track a\n-2147483645 1\n0 0\n",
         [](D& d) { return d.moveKeys({{0, 0}}, -8, 0.0f); }, false, "track a\n-2147483645 1\n0 0\n"},
        {"a value beyond what interpolates safely", "track a\n0 1\n",
         [](D& d) { return d.setValue({{0, 0}}, 3e38f); }, false, "track a\n0 1\n"},
        {"a value dragged beyond it", "track a\n0 9e37\n",
         [](D& d) { return d.moveKeys({{0, 0}}, 0, 2e37f); }, false, "track a\n0 9e37\n"},
    };
}

// Each case runs on a document of its own: load, edit, compare text and meaning, undo everything,
// redo everything. A failed ASSERT ends the whole test, so later cases do not run then; the trace
// names the case.
TEST(ScriptDocument, EditsGiveTheExpectedTextAndUndoGivesTheOriginal) {
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        ScriptDocument doc;
        std::vector<std::string> errors;
        ASSERT_TRUE(doc.load(c.before, "t.tracks", errors)) << (errors.empty() ? "" : errors[0]);
        // Loading must not reformat anything, or every comparison below would blame the edit for
        // it.
        ASSERT_EQ(doc.text(), c.before);
        EXPECT_EQ(c.edit(doc), c.changes);
        EXPECT_EQ(doc.text(), c.after);
        EXPECT_EQ(doc.isModified(), c.changes);

        // What the document says the script means is what the script means.
        std::vector<ScriptTrack> want;
        // An independent parse of the expected text. It catches an edit that writes the right text
        // but leaves the tracks in memory different from it.
        ASSERT_TRUE(parseScript(c.after, "t.tracks", want, errors)) << (errors.empty() ? "" : errors[0]);
        expectSameTracks(doc.tracks(), want);

        // Counted rather than assumed: a refused edit leaves 0 steps, a chained one 2.
        int steps = 0;
        while (doc.undo())
            steps++;
        EXPECT_EQ(doc.text(), c.before);
        // Undoing back to the loaded text also has to clear the modified flag.
        EXPECT_FALSE(doc.isModified());
        for (int i = 0; i < steps; i++)
            EXPECT_TRUE(doc.redo());
        EXPECT_EQ(doc.text(), c.after);
    }
}

// Read in binary so that line endings arrive unchanged. A file that cannot be opened gives an
// empty string, which the size check in the caller turns into a failure.
std::string demoScript() {
    std::ifstream in(VELKRA_SOURCE_DIR "/data/demo.tracks", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ScriptDocument, TheDemoScriptRoundTripsAndEveryKeyEditUndoes) {
    const std::string original = demoScript();
    ASSERT_GT(original.size(), 1000u);
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(original, "demo.tracks", errors));
    EXPECT_EQ(doc.text(), original);
    ASSERT_FALSE(doc.sections().empty());

    std::vector<ScriptTrack> want;
    ASSERT_TRUE(parseScript(original, "demo.tracks", want, errors));
    expectSameTracks(doc.tracks(), want);

    // Change every key, each in its own step, then take them all back.
    int edits = 0;
    // Sizes are asked for again in each round because every edit in the loop changes the document.
    for (int t = 0; t < static_cast<int>(doc.tracks().size()); t++) {
        for (int k = 0; k < static_cast<int>(doc.tracks()[t].keys.size()); k++) {
            // A copy on purpose: the first edit changes the key's value, while both edits below
            // are computed from the key as it was.
            const track_key key = doc.tracks()[t].keys[k];
            // The key's own row is passed, so neighbours cannot limit the move and only the value
            // changes.
            ASSERT_TRUE(doc.moveKey({t, k}, key.row, key.value + 0.25f));
            // The new type always differs from the present one: a ramp becomes a step and
            // everything else a ramp. Setting the type a key already has would return false.
            ASSERT_TRUE(doc.setInterpolation({{t, k}}, key.type == KEY_RAMP ? KEY_STEP : KEY_RAMP));
            edits += 2;
        }
    }
    // Guards against a demo script with too few keys to prove anything: two edits per key means
    // more than 100 keys.
    ASSERT_GT(edits, 200);
    EXPECT_NE(doc.text(), original);
    // Only the edited lines differ: as many lines as before.
    const std::string edited = doc.text();
    EXPECT_EQ(std::count(edited.begin(), edited.end(), '\n'),
              std::count(original.begin(), original.end(), '\n'));
    int undone = 0;
    while (doc.undo())
        undone++;
    // One undo per edit, so the value and interpolation steps of a key are not merged. This also
    // relies on the total staying within the 1000 steps that the history keeps.
    EXPECT_EQ(undone, edits);
    EXPECT_EQ(doc.text(), original);
}

TEST(ScriptDocument, UndoKeepsTheLastThousandSteps) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    // Values 2 to 1006 make 1005 edits, 5 more than the history holds. Starting at 1 would fail,
    // since setting the value a key already has is no change.
    for (int i = 2; i <= 1006; i++) // the key holds 1 to begin with
        ASSERT_TRUE(doc.setValue({{1, 0}}, static_cast<float>(i)));
    int undone = 0;
    while (doc.undo())
        undone++;
    EXPECT_EQ(undone, 1000);
    // The five oldest steps, setting 2, 3, 4, 5 and 6, can no longer be undone, so the last undo
    // stops at 6.
    EXPECT_EQ(doc.tracks()[1].keys[0].value, 6.0f); // the value after the first five edits
    // The loaded text is out of reach by undo, so the document must still count as modified.
    EXPECT_TRUE(doc.isModified());
}

TEST(ScriptDocument, AGestureIsOneStep) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    // From here to endGesture the edits collect into a single undo step.
    doc.beginGesture();
    for (int offset = 1; offset <= 30; offset++) {
        // Back to the text at the start of the gesture before each new offset, as a drag does.
        // Without it the offsets would add up to 1 + 2 + ... + 30 = 465 rows instead of 30.
        doc.revertGesture();
        doc.moveKeys({{1, 1}}, offset, 0.0f);
    }
    doc.endGesture();
    EXPECT_EQ(doc.text(), lightsWith(14, "7:0:2 2")); // row 196 + 30 = 226 = 7:0:2
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(doc.text(), LIGHTS);
    // Thirty moves left one step, so after a single undo nothing remains.
    EXPECT_FALSE(doc.canUndo());
    EXPECT_TRUE(doc.redo());
    EXPECT_EQ(doc.text(), lightsWith(14, "7:0:2 2"));

    // A gesture that ends where it began leaves no step.
    doc.beginGesture();
    doc.moveKeys({{1, 1}}, 3, 0.0f);
    doc.revertGesture();
    doc.endGesture();
    // This takes back the first gesture, redone above; the check after it proves that the empty
    // gesture added no step of its own.
    EXPECT_TRUE(doc.undo());
    EXPECT_FALSE(doc.canUndo());
}

// The undo history names each step and counts the keys it changed by their identities: a key
// moved or retyped counts once, one that stayed as it was not at all, whatever the edit was given.
TEST(ScriptDocument, TheHistoryNamesEachStepWithTheKeysItChanged) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    // texts[n] is the script after n steps, with the loaded text at 0, so the index matches the
    // argument of goToStep below.
    std::vector<std::string> texts{doc.text()};
    // Rows 16 and 96 move to 17 and 97: two keys changed.
    ASSERT_TRUE(doc.moveKeys({{0, 1}, {0, 2}}, 1, 0.0f));
    texts.push_back(doc.text());
    // The first key is linear already, by its track's header: only the step key changes.
    ASSERT_TRUE(doc.setInterpolation({{0, 0}, {0, 1}}, KEY_LINEAR));
    texts.push_back(doc.text());
    // The name given here is the one the history shows for the whole gesture.
    doc.beginGesture("scale");
    for (double factor : {1.5, 3.0, 2.0}) {
        doc.revertGesture();
        // Only the last factor, 2, counts. Row 128 lies on the pivot and stays, 196 goes to 128 +
        // 68 * 2 = 264, so one of the two given keys has changed.
        doc.scaleKeys({{1, 0}, {1, 1}}, factor, 4 * 32, 1.0, 0.0); // around 4:0 (row 128), the first key
    }
    doc.endGesture();
    texts.push_back(doc.text());
    // Deleted keys count as changed: sky:sun takes its two with it.
    ASSERT_TRUE(doc.deleteTrack(1));
    texts.push_back(doc.text());
    // Row 1024 is bar 32. A section holds no keys, so its step counts 0.
    ASSERT_TRUE(doc.addSection(32 * 32, "outro"));
    texts.push_back(doc.text());

    const std::vector<std::pair<std::string, int>> want{
        {"move", 2}, {"interpolation", 1}, {"scale", 1}, {"delete track", 2}, {"add section", 0}};
    // Reduces steps to pairs of name and key count, so whole lists can be compared at once.
    const auto named = [](const std::vector<ScriptDocument::Step>& steps) {
        std::vector<std::pair<std::string, int>> out;
        for (const ScriptDocument::Step& step : steps)
            out.emplace_back(step.name, step.keys);
        return out;
    };
    EXPECT_EQ(named(doc.undoSteps()), want);
    EXPECT_TRUE(doc.redoSteps().empty());

    // Back to any step and on again: the text is the one that step left, the steps move across.
    for (size_t applied : {2u, 0u, 5u, 3u}) {
        SCOPED_TRACE(applied);
        ASSERT_TRUE(doc.goToStep(applied));
        EXPECT_EQ(doc.text(), texts[applied]);
        // Undo and redo lists are both expected oldest first: together, in this order, they are
        // the full history whatever the position.
        const std::vector<std::pair<std::string, int>> earlier(want.begin(), want.begin() + applied);
        const std::vector<std::pair<std::string, int>> later(want.begin() + applied, want.end());
        EXPECT_EQ(named(doc.undoSteps()), earlier);
        EXPECT_EQ(named(doc.redoSteps()), later);
    }
    // Five steps exist, so 5 is the highest position. The refused call must leave the document at
    // step 3.
    EXPECT_FALSE(doc.goToStep(6));
    EXPECT_EQ(doc.text(), texts[3]);
    doc.beginGesture();
    EXPECT_FALSE(doc.goToStep(0)); // not while a drag holds the text
    doc.endGesture();

    // A script from disk counts only the keys that differ from what the window held.
    ASSERT_TRUE(doc.goToStep(0));
    // A new edit at the start drops all five redo steps, so only it and the next step remain in
    // the list.
    ASSERT_TRUE(doc.setValue({{0, 0}}, 2.0f));
    // Unlike a fresh load, this keeps the history and adds a step to it. It puts the first key
    // back from 2 to 0.3; the other keys are the same, so the count is 1.
    ASSERT_TRUE(doc.replaceText(LIGHTS, errors));
    const std::vector<std::pair<std::string, int>> fromDisk{{"value", 1}, {"from disk", 1}};
    EXPECT_EQ(named(doc.undoSteps()), fromDisk);
}

TEST(ScriptDocument, SavedStateFollowsUndo) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    ASSERT_TRUE(doc.setValue({{0, 0}}, 2.0f));
    doc.markSaved();
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.undo());
    // The saved text is the one with 2, so undoing away from it counts as modified even though the
    // text is again the one first loaded.
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(doc.redo());
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.setValue({{0, 0}}, 3.0f));
    EXPECT_FALSE(doc.canRedo()); // a new edit drops what could be redone
}

TEST(ScriptDocument, ABrokenScriptIsRefusedAndTheOldTextKept) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    // The second argument only names the script in messages; the number after it is the line, 2
    // for the key with the bad value.
    EXPECT_FALSE(doc.load("track a\n0:0 x\n", "t.tracks", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "t.tracks:2: bad value 'x' (expected a decimal number like 0.5 or -2e3)");
    // The failed load must replace neither the text nor the tracks, which the lookups below still
    // find.
    EXPECT_EQ(doc.text(), LIGHTS);
    EXPECT_EQ(doc.findTrack("sky:sun"), 1);
    EXPECT_EQ(doc.findTrack("nothing"), -1);
    EXPECT_EQ(doc.keyAt(1, 196), 1);
    // The row has to match exactly: one row beside the key at 196 finds nothing.
    EXPECT_EQ(doc.keyAt(1, 195), -1);
}

// Every key's identity, in track and key order; each leads back to its key, and no two are alike.
std::vector<int> identities(const ScriptDocument& doc) {
    std::vector<int> ids;
    for (int t = 0; t < static_cast<int>(doc.tracks().size()); t++) {
        for (int k = 0; k < static_cast<int>(doc.tracks()[t].keys.size()); k++) {
            const int id = doc.keyId({t, k});
            // The lookup has to work in both directions, from position to identity and back.
            EXPECT_EQ(doc.findKey(id), (KeyRef{t, k}));
            ids.push_back(id);
        }
    }
    // Sorted in a copy, because adjacent_find only sees equal neighbours. The returned list stays
    // in track and key order, so comparing two lists also checks which key holds which identity.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two keys share an identity";
    return ids;
}

// Random edits never leave keys out of order or a text that means something else than the tracks,
// and every undo gives back the keys' identities along with the text.
TEST(ScriptDocument, RandomEditsKeepTheScriptValid) {
    // A fixed seed: the same edits come in every run, so a failure can be repeated.
    std::mt19937 random(12);
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(LIGHTS, "t.tracks", errors));
    std::vector<std::string> history{doc.text()};
    // Runs parallel to the text history, one entry per successful edit, with the loaded state at
    // 0.
    std::vector<std::vector<int>> identityHistory{identities(doc)};
    for (int step = 0; step < 400; step++) {
        const int tracks = static_cast<int>(doc.tracks().size());
        // There is at least one track to choose from, since no edit below deletes tracks.
        const int t = static_cast<int>(random() % tracks);
        const int keys = static_cast<int>(doc.tracks()[t].keys.size());
        // A track just added has no keys, and a remainder by 0 is undefined. The edits that need a
        // key test the count again before using k.
        const int k = keys ? static_cast<int>(random() % keys) : 0;
        const int row = static_cast<int>(random() % 400);
        // Eighths from 0 to 12.375, which a float holds exactly, so writing and reading them loses
        // nothing.
        const float value = static_cast<float>(random() % 100) / 8.0f;
        bool changed = false;
        switch (random() % 8) {
        case 0:
            changed = doc.insertKey(t, row, value, static_cast<key_type>(random() % 4));
            break;
        case 1:
            changed = keys && doc.moveKey({t, k}, row, value);
            break;
        case 2:
            // The offset runs from -200 to 199. The second key is the next one, wrapping to the
            // first after the last; in a track with one key both references name the same key.
            changed = keys && doc.moveKeys({{t, k}, {t, (k + 1) % keys}}, row - 200, value);
            break;
        case 3:
            // Leaves at least two keys in the track, so that deletions cannot empty the tracks the
            // other edits need.
            changed = keys > 2 && doc.deleteKeys({{t, k}});
            break;
        case 4:
            changed = keys && doc.setInterpolation({{t, k}}, static_cast<key_type>(random() % 4));
            break;
        case 5:
            changed = doc.pasteKeys(t, row, {{0, value, KEY_LINEAR}, {3, -value, KEY_STEP}});
            break;
        case 6:
            // The step number makes each name unique, so it cannot be refused as a duplicate; the
            // three group names make groups grow.
            changed = doc.addTrack("g" + std::to_string(random() % 3) + ":t" + std::to_string(step));
            break;
        case 7: {
            // A key moved or kept by an edit keeps its identity: the scaled keys, by their values.
            std::map<int, float> before;
            for (int i = 0; i < keys; i++)
                before[doc.keyId({t, i})] = doc.tracks()[t].keys[i].value;
            // Factors run from 0.1 to 4.0 around a random row, so keys pass each other and land on
            // taken rows.
            changed = keys > 1 &&
                      doc.scaleKeys({{t, k}, {t, (k + 1) % keys}}, (random() % 40 + 1) / 10.0, row, 1.0, 0.0);
            // The key count is read again, as keys that lose their row disappear. Those left must
            // have a known identity and, with a value factor of 1, exactly the value they had.
            for (int i = 0; changed && i < static_cast<int>(doc.tracks()[t].keys.size()); i++) {
                const auto was = before.find(doc.keyId({t, i}));
                ASSERT_NE(was, before.end()) << "a scaled key with a new identity";
                EXPECT_EQ(was->second, doc.tracks()[t].keys[i].value);
            }
            break;
        }
        }
        // Edits that return false are left out because they leave no undo step; an entry for one
        // would put the walk back below out of line.
        if (changed) {
            history.push_back(doc.text());
            identityHistory.push_back(identities(doc));
        }
        std::vector<ScriptTrack> want;
        ASSERT_TRUE(parseScript(doc.text(), "t.tracks", want, errors)) << errors[0];
        expectSameTracks(doc.tracks(), want);
    }
    // Makes sure that enough of the edits took effect. With 400 rounds at most 400 steps exist,
    // well within the undo limit.
    ASSERT_GT(history.size(), 200u);
    // From the newest state back, comparing before each undo. The unsigned index stops above 0,
    // and the loaded state is compared after the loop.
    for (size_t i = history.size() - 1; i > 0; i--) {
        ASSERT_EQ(doc.text(), history[i]);
        ASSERT_EQ(identities(doc), identityHistory[i]);
        ASSERT_TRUE(doc.undo());
    }
    EXPECT_EQ(doc.text(), LIGHTS);
    EXPECT_EQ(identities(doc), identityHistory[0]);
}

} // namespace
