// Edit mode's timeline: every track as a lane of keys on the bar/beat grid with the sections and the
// playhead, a curve of the selected track as the sync library evaluates it, and key editing with
// undo. It edits the script file's document and draws, nothing else: the script file applies the
// edits to the demo and saves them. It draws with ImGui inside the overlay's frame and leaves the
// transport and file keys to the session. Main thread only.
#pragma once

#include "timeline_state.h"

class Demo;
class ScriptFile;
struct ViewLayout;
class Transport;
union SDL_Event;

class TimelinePanel {
  public:
    enum class Action { IGNORED, USED };

    // The ImGui name of the panel's window whatever its title says, for the overlay to keep its
    // drawing as a picture between frames.
    static constexpr const char* WINDOW_ID = "###timeline";

    TimelinePanel(Demo& demo, Transport& transport, ScriptFile& file);

    // A key event the interface did not claim; T toggles the panel, the editing keys work while it shows.
    Action handleKey(const SDL_Event& event);
    // A key the interface claimed: Enter in the value field sets what was typed, even when pressed
    // and released between two frames (the interface would miss so short a press).
    void claimedKey(const SDL_Event& event);
    void draw(); // inside the overlay's frame
    // Ends a drag in progress as one undo step, before the script file replaces the text under it.
    void endDrag();

    bool isShown() const { return state.shown; }
    // A typed field (a key's value, the scale) is open: the keys after the one that opened it are
    // for the field once it has the keyboard.
    bool hasOpenField() const { return state.editingValue || state.editingScale; }
    // The panel's part of the window's layout: taken from the last session's at start; written
    // into the one kept at quit, left as it was read when the panel never showed this session.
    void restoreLayout(const ViewLayout& layout);
    void keepLayout(ViewLayout& layout) const;
    // Where the picture may go while the panel shows, above its splitter; empty (the whole
    // surface) while it does not.
    ScreenRect pictureArea(int surfaceWidth, int surfaceHeight) const;

  private:
    bool beginWindow(); // false (and the window ended) when the script does not parse
    void drawSplitter();
    void drawStatusLine();
    void followPlayhead(double playhead, float width);

    bool everShown = false;
    TimelineState state; // every part of the panel (ruler, curve, lanes, gestures, menus) works on it
};
