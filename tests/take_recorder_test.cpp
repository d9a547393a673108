// Live recording without a window: frames as the panel gives them (the row shown, playing or not,
// the loop, the hand on a value or not) and the takes that must come out, worked by hand; and takes
// written into a script, with the exact text, the rows changed and one undo step.
#include "take_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Plays scripted frames through a TakeRecorder and compares the takes it returns, written as short
// text, with results worked by hand. For each step the held value, if there is one, goes in first,
// and then advance moves the recorder to that frame and returns the takes that ended. Later tests
// drive the recorder directly to check arming, and pass finished takes to writeTakes to check the
// script text, the count of changed keys and undo.
struct Step {
    long row;
    bool playing;
    std::optional<float> held;         // the hand on the value this frame
    long loopFirst = 0, loopLast = -1; // a loop when loopLast >= loopFirst
    // The change per row of a key held down. At 0, rows skipped between frames take the newer
    // value; otherwise they lead up to it in steps of this size.
    float perRow = 0.0f;
};

// "first-last=value" runs of one value over consecutive rows, a take in "[...]".
std::string text(const std::vector<TakeRecorder::Take>& takes) {
    std::string out;
    for (const TakeRecorder::Take& take : takes) {
        out += "[";
        for (size_t i = 0; i < take.samples.size();) {
            size_t j = i;
            // A run grows only while the value is the same and the row is the very next one. A row
            // missing from a take therefore splits the run and shows up in the text.
            while (j + 1 < take.samples.size() && take.samples[j + 1].value == take.samples[i].value &&
                   take.samples[j + 1].row == take.samples[j].row + 1)
                j++;
            char run[64];
            std::snprintf(run, sizeof run, "%s%d-%d=%g", i > 0 ? " " : "", take.samples[i].row,
                          take.samples[j].row, take.samples[i].value);
            out += run;
            // j is at least i, so the loop moves on even when a run is a single row.
            i = j + 1;
        }
        out += "]";
    }
    return out;
}

std::string record(TakeRecorder::Mode mode, const std::vector<Step>& steps) {
    TakeRecorder recorder;
    recorder.toggleArm("a");
    // The recorder has a toggle and no setter here, so this relies on a new one starting in touch
    // mode.
    if (mode == TakeRecorder::Mode::LATCH)
        recorder.toggleMode();
    std::vector<TakeRecorder::Take> ended;
    for (const Step& s : steps) {
        // The hold must come before advance, which samples the rows up to this frame with it. A
        // step without a value makes no call, and that is how the recorder learns that the hand
        // has let go.
        if (s.held)
            recorder.hold("a", *s.held, s.perRow);
        TakeRecorder::Frame frame;
        frame.row = s.row;
        frame.playing = s.playing;
        // The defaults 0 and -1 make this false, so steps that name no loop play straight on.
        frame.looping = s.loopLast >= s.loopFirst;
        frame.loopFirst = s.loopFirst;
        frame.loopLast = s.loopLast;
        // Only takes that have ended are collected. One still in progress after the last step
        // would be missing from the text, so a table's steps must go on until the release, pause
        // or jump that ends it.
        for (TakeRecorder::Take& t : recorder.advance(frame))
            ended.push_back(std::move(t));
    }
    return text(ended);
}

constexpr auto TOUCH = TakeRecorder::Mode::TOUCH;
constexpr auto LATCH = TakeRecorder::Mode::LATCH;

} // namespace

// In the first case the frames fall on rows 10, 13 and 20, yet the take has all eleven rows from
// 10 to 20. The release is seen at row 21, which is not sampled because the hand was last on the
// value at row 20.
TEST(TakeRecorder, TakesSampleEveryRowTheHandHolds) {
    const struct {
        const char* what;
        TakeRecorder::Mode mode;
        // With a perRow of 0.25, going from row 0 at 0 to row 3 at 0.75 fills rows 1 and 2 with
        // 0.25 and 0.5. Without it, both rows would get 0.75.
        std::vector<Step> steps;
        // An empty string means that no take may come out at all.
        const char* takes;
    } cases[] = {
        {"rows between frames get the value held; let go, the take ends at the last frame held",
         TOUCH,
         {{10, true, 0.5f}, {13, true, 0.5f}, {20, true, 0.5f}, {21, true, {}}, {30, true, {}}},
         "[10-20=0.5]"},
        {"a value changed between two frames holds from the row after the last one sampled",
         TOUCH,
         {{10, true, 0.5f}, {12, true, 0.75f}, {15, true, 0.25f}, {16, true, {}}},
         "[10-10=0.5 11-12=0.75 13-15=0.25]"},
        {"touch: a value held while paused is let go before play begins: no take",
         TOUCH,
         {{5, false, 0.25f}, {5, false, {}}, {9, true, {}}, {12, false, {}}},
         ""},
        {"latch: held while paused, it records from the row play began at until the pause's row",
         LATCH,
         {{5, false, 0.25f}, {7, true, {}}, {9, true, {}}, {12, false, {}}, {12, true, {}}, {20, true, {}}},
         "[5-12=0.25]"},
        {"latch: a touch while playing latches until the pause",
         LATCH,
         {{3, true, {}}, {4, true, 0.5f}, {6, true, {}}, {9, false, {}}},
         "[4-9=0.5]"},
        {"touch: held across a pause, the rows up to the pause count, and play again starts anew",
         TOUCH,
         {{4, true, 0.5f}, {6, false, 0.5f}, {6, true, 0.5f}, {8, true, {}}},
         "[4-6=0.5][6-6=0.5]"},
        {"a seek back ends the take and the next begins where the playhead landed",
         TOUCH,
         {{40, true, 0.5f}, {42, true, 0.5f}, {10, true, 0.5f}, {11, true, {}}},
         "[40-42=0.5][10-10=0.5]"},
        {"a rising key: a step each frame, the rows between frames held at the newer value",
         TOUCH,
         {{0, true, 0.0f}, {2, true, 0.25f}, {4, true, 0.5f}, {5, true, {}}},
         "[0-0=0 1-2=0.25 3-4=0.5]"},
        {"a key held down: the rows between frames lead up to the value a step a row",
         TOUCH,
         {{0, true, 0.0f, 0, -1, 0.25f},
          {3, true, 0.75f, 0, -1, 0.25f},
          {4, true, 1.0f, 0, -1, 0.25f},
          {5, true, {}}},
         "[0-0=0 1-1=0.25 2-2=0.5 3-3=0.75 4-4=1]"},
        {"latched by a key held down, the value stands once the key is let go",
         LATCH,
         {{0, false, 0.25f, 0, -1, 0.25f}, {0, false, {}}, {3, true, {}}, {4, false, {}}},
         "[0-4=0.25]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record(c.mode, c.steps), c.takes) << c.what;
}

// loopLast is the last row inside the loop. In the first case the jump from row 14 to row 9 fills
// row 15 to close one take, and rows 8 and 9 to open the next. Rows past the end are cut off: a
// take over rows 12 to 18 keeps 12 to 15 in the loop 8-15.
TEST(TakeRecorder, ALoopGivesATakeAPassAndNothingOutsideIt) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        const char* takes;
    } cases[] = {
        {"the loop 8-15 coming round: its last rows end the pass, its first rows begin the next",
         {{8, false, 0.25f, 8, 15},
          {11, true, {}, 8, 15},
          {14, true, {}, 8, 15},
          {9, true, {}, 8, 15},
          {13, true, {}, 8, 15},
          {10, true, {}, 8, 15},
          {10, false, {}, 8, 15}},
         "[8-15=0.25][8-15=0.25][8-10=0.25]"},
        {"a frame on the row the loop's end mark starts, just before it comes round, counts as its end",
         {{8, false, 0.25f, 8, 15},
          {12, true, {}, 8, 15},
          {16, true, {}, 8, 15},
          {9, true, {}, 8, 15},
          {10, false, {}, 8, 15}},
         "[8-15=0.25][8-10=0.25]"},
        {"a take begun before the loop was switched on and crossing its end keeps only the loop's rows",
         {{12, true, 0.25f}, {18, true, {}, 8, 15}, {19, false, {}, 8, 15}},
         "[12-15=0.25]"},
        {"a take wholly outside the loop is no take",
         {{20, true, 0.25f, 8, 15}, {24, true, {}, 8, 15}, {25, false, {}, 8, 15}},
         ""},
    };
    // Latch mode lets one value in the first step last through every pass until the pause, so the
    // later steps need none.
    for (const auto& c : cases)
        EXPECT_EQ(record(LATCH, c.steps), c.takes) << c.what;
}

TEST(TakeRecorder, ArmingChoosesWhatIsRecorded) {
    TakeRecorder recorder;
    // toggleArm returns the new state: true here, and false below when the same track is disarmed.
    EXPECT_TRUE(recorder.toggleArm("a"));
    EXPECT_TRUE(recorder.toggleArm("b"));
    recorder.hold("c", 0.5f); // not armed: nothing
    recorder.hold("a", 0.5f);
    recorder.hold("b", 0.75f);
    TakeRecorder::Frame frame;
    frame.playing = true;
    frame.row = 3;
    // The first playing frame starts takes for a and b, but nothing has ended yet, so the list is
    // empty.
    EXPECT_TRUE(recorder.advance(frame).empty());
    EXPECT_TRUE(recorder.isRecording());
    float held = 0.0f;
    EXPECT_TRUE(recorder.heldValue("b", held));
    EXPECT_EQ(held, 0.75f);
    EXPECT_FALSE(recorder.heldValue("c", held));
    ASSERT_NE(recorder.takeInProgress("a"), nullptr);
    EXPECT_EQ(recorder.takeInProgress("c"), nullptr);
    // Disarmed mid-take, the take ends there and comes with the next frame.
    recorder.hold("a", 0.5f);
    // In touch mode a value has to be held again before each advance, or its take would end.
    recorder.hold("b", 0.75f);
    frame.row = 5;
    recorder.advance(frame);
    EXPECT_FALSE(recorder.toggleArm("a"));
    EXPECT_EQ(recorder.armed(), std::vector<std::string>{"b"});
    // b is still held, so its take goes on and only a's comes back. That one stops at row 5, the
    // last frame before a was disarmed, and has no sample for row 6.
    recorder.hold("b", 0.75f);
    frame.row = 6;
    EXPECT_EQ(text(recorder.advance(frame)), "[3-5=0.5]");
}

namespace {

// 0:1 is row 8, 0:2 is row 16, 0:3 is row 24 and 1:0 is row 32. The remark on row 8 has to survive
// a change of its key, and the smooth key on row 16 lies within the take that is written below.
const std::string SCRIPT = "track a\n"
                           "0:0     0.1\n"
                           "0:1     0.5     # on the take's first row\n"
                           "0:2     0.9 smooth\n"
                           "0:3     1\n"
                           "1:0     0\n";

// One sample a row from first onwards. The values may be any, not just a rising line.
std::vector<TakeSample> ramp(int first, const std::vector<float>& values) {
    std::vector<TakeSample> take;
    for (float v : values)
        take.push_back({first++, v});
    return take;
}

} // namespace

TEST(TakeRecorder, ATakeReplacesTheKeysOnItsRowsAsOneUndoStep) {
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(SCRIPT, "demo.tracks", errors));
    // Rows 8 to 20: 0 rising by 0.125 a row to 0.5 at row 12, then held. The track's values span 0
    // to 1, so the tolerance is 0.01: a linear key at row 8, and a step at 12 that holds on (a step
    // is the script's default, written without its word).
    const std::vector<float> values{0,    0.125f, 0.25f, 0.375f, 0.5f, 0.5f, 0.5f,
                                    0.5f, 0.5f,   0.5f,  0.5f,   0.5f, 0.5f};
    RecordedStep step;
    // Both takes go in with one call. Track b is not in the script, so it is added at the end, and
    // its two equal samples become one key on row 4.
    ASSERT_TRUE(writeTakes(doc, {{"a", ramp(8, values)}, {"b", ramp(4, {0.25f, 0.25f})}}, step));
    EXPECT_EQ(doc.text(), "track a\n"
                          "0:0     0.1\n"
                          "0:1     0    linear # on the take's first row\n"
                          "0:1:4   0.5\n"
                          "0:3     1\n"
                          "1:0     0\n"
                          "\n"
                          "track b\n"
                          "0:0:4   0.25\n");
    // a: row 8 changed, 12 new, 16 gone; b: row 4 new.
    EXPECT_EQ(step.name, "record 2 tracks");
    EXPECT_EQ(step.keysChanged, 4);
    EXPECT_EQ(step.revision, doc.getRevision());
    // A single undo must take back both tracks and restore the text exactly, spacing and remark
    // included. Nothing may be left to undo after it, so loading must not count as a step either.
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.text(), SCRIPT);
    EXPECT_FALSE(doc.canUndo());

    // A take the keys already give changes nothing, and leaves no step.
    ASSERT_TRUE(writeTakes(doc, {{"a", ramp(24, {1, 1, 1})}}, step) == false);
    EXPECT_EQ(doc.text(), SCRIPT);
    EXPECT_FALSE(doc.canUndo());
    // A fresh result, so that nothing left from the first write can satisfy the checks. With a
    // single track the step is named after it instead of giving a count.
    RecordedStep one;
    ASSERT_TRUE(writeTakes(doc, {{"a", ramp(25, {0.25f})}}, one));
    EXPECT_EQ(one.name, "record a");
    EXPECT_EQ(one.keysChanged, 1);
}
