// Edit mode's timeline: every track as a lane of keys on the bar/beat grid with the sections and the
// playhead, a curve of the selected track as the sync library evaluates it, and key editing with
// undo. It edits the script file's document and draws, nothing else: the script file applies the
// edits to the demo and saves them. It draws with ImGui inside the overlay's frame and leaves the
// transport and file keys to the session. Main thread only.
#pragma once

#include "script_document.h"
#include "timeline_lanes.h"
#include "timeline_selection.h"
#include "timeline_layout.h"
#include "waveform.h"

#include <string>
#include <vector>

class Demo;
class ScriptFile;
class Transport;
struct ImVec2;
struct sync_track;
union SDL_Event;

class TimelinePanel {
  public:
    enum class Action { IGNORED, USED };

    TimelinePanel(Demo& demo, Transport& transport, ScriptFile& file);

    // A key event the interface did not claim; T toggles the panel, the editing keys work while it shows.
    Action handleKey(const SDL_Event& event);
    // A key the interface claimed: Enter in the value field sets what was typed, even when pressed
    // and released between two frames (the interface would miss so short a press).
    void claimedKey(const SDL_Event& event);
    void draw(); // inside the overlay's frame
    // Ends a drag in progress as one undo step, before the script file replaces the text under it.
    void endDrag();

    bool isShown() const { return shown; }
    // A typed field (a key's value, the scale) is open: the keys after the one that opened it are
    // for the field once it has the keyboard.
    bool hasOpenField() const { return editingValue || editingScale; }
    // Where the picture may go while the panel shows, above its splitter; empty (the whole
    // surface) while it does not.
    ScreenRect pictureArea(int surfaceWidth, int surfaceHeight) const;

  private:
    Action controlKey(int key, bool shift); // an SDL key code
    Action plainKey(int key);
    using Lane = TimelineLane;

    TimelineLanes lanes() const;
    int playRow() const;
    int currentTrack() const; // document index of the chosen lane's track, or -1
    double valueAt(const Lane& lane, double row) const;
    void drawRuler(float x0, float width);
    void drawSectionMarks(float x0, float width, float top) const;
    void drawMusic(float x0, float width); // the waveform and the level strip under the ruler
    void drawSplitter();
    void drawCurve(const Lane* lane, float x0, float width);
    void drawLane(const Lane& lane, float x0, float width, float height);
    void drawGrid(ImVec2 top, float width, float height) const; // beats and bars behind a lane
    float drawLaneCurve(const Lane& lane, ImVec2 top, float width, float height) const; // its value range
    int drawLaneKeys(const Lane& lane, float x0, float width, float mid,
                     bool hovered) const;                        // key hit, or -1
    void clickLane(const Lane& lane, int hit, float valueRange); // selects, starts a drag
    bool beginWindow(); // false (and the window ended) when the script does not parse
    void drawStatusLine();
    void drawValueField();
    void followPlayhead(double playhead, float width);
    void handleWheel(float x0, float top);
    void drawLanes(const TimelineLanes& laneList, const Lane* current, float x0, float width,
                   double playhead);
    void drawLaneRow(const Lane& lane, int index, float x0, float width, double playhead);
    void dragKeys();
    // The gestures on the selection, the view, the names and the sections.
    void startDrag(int track, int key, float valueScale, bool inCurve, bool scale);
    void scaleByDrag(float dx, float dy);
    bool scaleSelection(double timeFactor, double valueFactor, double pivotValue, double valueStep);
    void curveMouse();
    void rubberBand(float x0);
    void keyTooltip(int track, int key) const;
    void drawFilter(float x0, float top);
    void drawScaleField();
    TimelineLanes filtered(const TimelineLanes& all) const;
    std::string laneNote(const Lane& lane) const; // "(muted)" and the like, after its name
    void laneMenu(const Lane& lane); // rename, delete, mute and solo, on a right click on its name
    void deleteTrackAfterFrame();     // the track the menu deleted, once nothing of the frame points at it
    void markSilenced(const Lane& lane, float x0, float width, float top);
    void applyMutes();
    bool rulerSections(float x0); // true while a section marker is dragged
    void fitToKeys();
    void seekNeighbourKey(int direction);
    double endRow() const; // the music's length in rows, 0 before it is known
    bool takeEnter();      // an Enter the interface claimed since the last frame
    void copyKeys();
    void pasteKeys();
    void insertKey();
    float rowToX(double row, float x0) const {
        return x0 + static_cast<float>((row - viewRow) * pixelsPerRow);
    }
    double xToRow(float x, float x0) const { return viewRow + (x - x0) / pixelsPerRow; }

    Demo& demo;
    Transport& transport;
    ScriptFile& file;
    ScriptDocument& document; // the file's
    bool shown = false;

    std::string chosen;            // the lane whose name was clicked last
    std::string deleteAfterFrame;  // the track the lane menu deleted this frame, "" for none
    KeySelection selection; // by the keys' identities, so no edit, undo or redo hands it other keys
    std::vector<TimelineClip> clipboard;

    int askedHeight = 0;   // the panel's height as the splitter left it; 0: the default
    TimelineLayout layout; // this frame's
    std::vector<Waveform::Peak> peaks; // the waveform's columns, kept to spare an allocation a frame

    double viewRow = -8.0;
    double pixelsPerRow = 2.0;
    bool following = true;
    double lastPlayhead = -1e9;
    bool dragging = false;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    float dragValueScale = 0.01f;
    int dragAnchorRow = 0; // the row of the key the drag took hold of
    bool editingValue = false;
    bool focusValue = false;
    bool commitValue = false;
    char valueText[64] = {};

    enum class DragKind { MOVE, MOVE_IN_CURVE, SCALE };
    DragKind dragKind = DragKind::MOVE;
    int dragButton = 0;
    double scaleValuePivot = 0.0;
    int scaleRowPivot = 0;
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
    enum class Band { NONE, LANES, CURVE };
    Band band = Band::NONE;
    bool bandAdds = false;
    float bandX = 0.0f, bandY = 0.0f;
    float lastWidth = 800.0f;
    char filterText[64] = {};
    bool editingScale = false;
    bool focusScale = false;
    char scaleText[64] = {};
    bool enterClaimed = false;
    char nameText[128] = {};
    TrackMutes mutes;
    TimelineLanes frameLanes; // every lane this frame, filtered or not
    int sectionDrag = -1; // index of the section marker being dragged
    int menuSection = -1; // the section the ruler's menu is about, -1 for a new one
    int menuRow = 0;
};
