// Everything edit mode's timeline panel keeps between frames, in one place, with the few questions
// every part of the panel asks of it (where a row is drawn, the value of a lane at a row, the row
// playing). The parts that draw and take input (the ruler, the curve view, the lanes, the gestures,
// the menus) are free functions over it, each in a file of its own. No drawing and no interface
// here. Main thread only.
#pragma once

#include "script_document.h"
#include "timeline_lanes.h"
#include "timeline_layout.h"
#include "timeline_selection.h"
#include "waveform.h"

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

    std::string chosen;           // the lane whose name was clicked last
    std::string deleteAfterFrame; // the track the lane menu deleted this frame, "" for none
    KeySelection selection;       // by the keys' identities, so no edit, undo or redo hands it other keys
    std::vector<TimelineClip> clipboard;
    TrackMutes mutes;
    TimelineLanes frameLanes; // every lane this frame, filtered or not

    // Where things are drawn.
    int askedHeight = 0;               // the panel's height as the splitter left it; 0: the default
    TimelineLayout layout;             // this frame's
    std::vector<Waveform::Peak> peaks; // the waveform's columns, kept to spare an allocation a frame
    double viewRow = -8.0;
    double pixelsPerRow = 2.0;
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
    enum class DragKind { MOVE, MOVE_IN_CURVE, SCALE };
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
};
