// Everything edit mode's timeline panel keeps between frames, in one place, with the few questions
// every part of the panel asks of it (where a row is drawn, the value of a lane at a row, the row
// playing). The parts that draw and take input (the ruler, the curve view, the lanes, the gestures,
// the menus) are free functions over it, each in a file of its own. No drawing and no interface
// here. Main thread only.
#pragma once

#include "script_document.h"
#include "take_recorder.h"
#include "timeline_lanes.h"
#include "timeline_layout.h"
#include "timeline_selection.h"
#include "waveform.h"

#include <set>
#include <string>
#include <vector>

class Demo;
class ScriptFile;
class Transport;

struct TimelineState {
    TimelineState(Demo& demo, Transport& transport, ScriptFile& file);

    TimelineLanes lanes() const; // the demo's and the script's tracks as lanes, as they stand now
    int playRow() const;
    int currentTrack() const; // document index of the chosen lane's track, or -1
    double valueAt(const TimelineLane& lane, double row) const;
    double endRow() const; // the music's length in rows, 0 before it is known
    bool takeEnter();      // an Enter the interface claimed since the last frame
    float rowToX(double row, float x0) const {
        return x0 + static_cast<float>((row - viewRow) * pixelsPerRow);
    }
    double xToRow(float x, float x0) const { return viewRow + (x - x0) / pixelsPerRow; }

    Demo& demo;
    Transport& transport;
    ScriptFile& file;
    ScriptDocument& document; // the file's
    bool shown = false;
    bool historyShown = false; // the undo history's list
    bool historyFollows = true;
    int historyRevision = -1;

    std::string chosen;           // the lane whose name was clicked last
    std::vector<std::string> overlaid; // lanes drawn in the curve view beside the chosen one
    bool normalised = false;           // each curve on its own range, or all on a shared one
    std::string deleteAfterFrame; // the track the lane menu deleted this frame, "" for none
    KeySelection selection;       // by the keys' identities, so no edit, undo or redo hands it other keys
    std::vector<TimelineClip> clipboard;
    TrackMutes mutes;
    TimelineLanes frameLanes; // every lane this frame, filtered or not
    std::vector<std::string> folded; // the groups whose lanes are folded away, "(no group)" for those without

    // Where things are drawn.
    int askedHeight = 0;               // the panel's height as the splitter left it; 0: the default
    int askedCurveHeight = 0;          // the curve view's as its own splitter left it; 0: the default
    TimelineLayout layout;             // this frame's
    std::vector<Waveform::Peak> peaks; // the waveform's columns, kept to spare an allocation a frame
    static constexpr double DEFAULT_ZOOM = 2.0; // pixels a row
    double viewRow = -8.0;
    double pixelsPerRow = DEFAULT_ZOOM;
    bool following = true;
    double lastPlayhead = -1e9;
    float lastWidth = 800.0f;
    struct LaneSpan {
        int track;
        float top, bottom;
    };
    std::vector<LaneSpan> laneSpans; // the lanes drawn this frame, for a rubber band
    struct CurveBox {
        bool shown = false;
        int track = -1;
        float x0 = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
        double low = 0.0, high = 1.0;
    };
    CurveBox curveBox; // the curve view as drawn this frame

    // A drag of keys, or of a section's mark, in progress.
    enum class DragKind { MOVE, MOVE_IN_CURVE, SCALE, BOX_EDGE };
    bool dragging = false;
    DragKind dragKind = DragKind::MOVE;
    int dragButton = 0;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    float dragValueScale = 0.01f;
    int dragAnchorRow = 0; // the row of the key (or section) the drag took hold of
    double scaleValuePivot = 0.0;
    int scaleRowPivot = 0;
    int sectionDrag = -1; // index of the section marker being dragged
    bool sectionMoved = false; // it has left its row; let go unmoved, it seeks there
    unsigned boxHandle = 0; // the selection box's edges a BOX_EDGE drag holds (BoxHandle)
    int boxTrack = -1;      // the curve view's track it scales, -1 for every selected key (the lanes')
    int boxFirstRow = 0, boxLastRow = 0; // the box as the drag took hold of it
    double boxLow = 0.0, boxHigh = 0.0;

    // What a press on the ruler took hold of, other than a section's marker, until let go.
    enum class RulerHold { NONE, BOOKMARK, NEW_LOOP, LOOP_START, LOOP_END };
    RulerHold rulerHold = RulerHold::NONE;
    double loopFrom = 0.0, loopTo = 0.0; // the loop, in seconds, as a drag on the ruler has it now

    // A rubber band in progress.
    enum class Band { NONE, LANES, CURVE };
    Band band = Band::NONE;
    bool bandAdds = false;
    float bandX = 0.0f, bandY = 0.0f;

    // The typed fields and the menus.
    bool editingValue = false;
    bool focusValue = false;
    bool commitValue = false;
    char valueText[64] = {};
    bool editingScale = false;
    bool focusScale = false;
    char scaleText[64] = {};
    char filterText[64] = {};
    char nameText[128] = {};
    bool enterClaimed = false;
    int menuSection = -1; // the section the ruler's menu is about, -1 for a new one
    int menuRow = 0;

    // Live recording.
    TakeRecorder recorder;
    std::vector<TakeRecorder::Take> pendingTakes; // ended during a drag, written when it ends
    std::set<std::string> heldTracks;             // playing their held value in place of their keys
    int keyDirection = 0;                         // Up (1) or Down (-1) held on the chosen armed track
    int keyRow = 0;                               // the row the held key last moved the value at
    float keyValue = 0.0f;
    float faderStartX = 0.0f, faderStartValue = 0.0f; // where a fader's drag began, and its value then
};
