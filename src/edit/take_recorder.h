// Live recording: which tracks are armed, the value a hand holds on each (a fader dragged, a key held
// down), and the takes sampled at every row the playhead passes while a value is held, so that a take
// never depends on the frame rate. Touch: a take lasts while the hand is on the value; latch: from the
// first touch until the music pauses. With a loop on, a take holds no row outside it and ends where
// the loop comes round (one take a pass). writeTakes puts ended takes into the script as one undo step.
// No GL and no interface; main thread only.
#pragma once

#include "script_document.h"
#include "take_thinning.h"

#include <string>
#include <vector>

class TakeRecorder {
  public:
    enum class Mode { TOUCH, LATCH };
    struct Frame {
        long row = 0; // the row shown this frame
        bool playing = false;
        bool looping = false;
        long loopFirst = 0, loopLast = -1; // the rows that start within the loop
    };
    struct Take {
        std::string track;
        std::vector<TakeSample> samples; // one a row, in row order, none outside the loop
    };

    bool toggleArm(const std::string& track); // true when it is armed now; a take of a disarmed track ends
    bool isArmed(const std::string& track) const;
    std::vector<std::string> armed() const; // in the order they were armed
    Mode getMode() const { return mode; }
    void toggleMode(); // a value latched before stays latched no longer

    // The hand on an armed track's value this frame (ignored for a track not armed). perRow: the value
    // moves by that much each row (a key held down), so that the rows passed since the last frame
    // lead up to it a step a row, on multiples of the step; 0 for a value that stands (a fader).
    void hold(const std::string& track, float value, float perRow = 0.0f);
    // Whether a value is held (touched since the last advance, or held at it), and which.
    bool heldValue(const std::string& track, float& value) const;
    const std::vector<TakeSample>* takeInProgress(const std::string& track) const; // null when none
    bool isRecording() const;

    // Once a frame, after the frame's holds: every row passed since the last frame is sampled with
    // the value held now; the takes that ended are handed back, clipped to the loop.
    std::vector<Take> advance(const Frame& frame);

  private:
    struct Arm {
        std::string track;
        float value = 0.0f;
        float perRow = 0.0f;
        bool touched = false; // this frame
        bool latched = false;
        bool holding = false; // at the last advance
        bool recording = false;
        std::vector<TakeSample> take;
    };

    Arm* find(const std::string& track);
    const Arm* find(const std::string& track) const;
    void fill(Arm& arm, long from, long to) const;
    void endTake(Arm& arm, const Frame& frame, std::vector<Take>& ended) const;

    std::vector<Arm> arms;
    std::vector<Take> disarmedTakes; // ended by a disarm, handed back at the next advance
    Mode mode = Mode::TOUCH;
    Frame last;
    bool seenFrame = false;
};

// What one write of takes did: the name its undo step has in the history, and what it changed.
struct RecordedStep {
    std::string name;    // "record post:whiteout", "record 2 tracks"
    int keysChanged = 0; // rows whose key was added, removed or changed
    int revision = 0;    // the document's revision the step left
};

// The takes into the document as one undo step: each thinned within the track's value step, and the
// track's keys on the take's rows replaced by the thinned keys (a key kept on its row is rewritten in
// place). A track the script lacks is added first. False, changing nothing, when the takes change
// nothing; must not be called during another gesture.
bool writeTakes(ScriptDocument& document, const std::vector<TakeRecorder::Take>& takes, RecordedStep& step);
