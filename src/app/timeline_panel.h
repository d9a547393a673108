// Edit mode's timeline: every track as a lane of keys on the bar/beat grid with the sections and the
// playhead, a curve of the selected track as the sync library evaluates it, and key editing with
// undo that reaches the running demo at once and is saved back into the script's own text. It draws
// with ImGui inside the overlay's frame and leaves the transport keys to the session. Main thread only.
#pragma once

#include "script_document.h"

#include <string>
#include <vector>

class Demo;
class Transport;
struct sync_track;
union SDL_Event;

class TimelinePanel {
  public:
    enum class Action { IGNORED, USED, RELOAD }; // RELOAD: the session should read the script again

    TimelinePanel(Demo& demo, Transport& transport, std::string script);

    // A key event the interface did not claim; T toggles the panel, the editing keys work while it shows.
    Action handleKey(const SDL_Event& event);
    // A key the interface claimed: Enter in the value field sets what was typed, even when pressed
    // and released between two frames (the interface would miss so short a press).
    void claimedKey(const SDL_Event& event);
    void draw(); // inside the overlay's frame

    // The script's text as read from disk: true when the session may apply it, false when the
    // window's unsaved edits conflict with it (the panel then says so and keeps the edits).
    bool takeScriptText(const std::string& text);
    // Atomic save of the edits (a temporary file, then a rename); a script changed on disk meanwhile
    // is kept in SCRIPT.conflict first. False with a message when a file cannot be written.
    bool save(std::string& message);
    // At quit: unsaved edits go to SCRIPT.unsaved, said on stderr.
    void keepUnsaved();

    bool isShown() const { return shown; }
    bool isModified() const { return loaded && document.isModified(); }
    std::string statusLine() const; // unsaved edits and conflicts, for the overlay; "" when neither
    const ScriptDocument& getDocument() const { return document; }

  private:
    struct Lane {
        std::string name;
        int track = -1;                     // in the document, -1 when the script lacks it
        const sync_track* played = nullptr; // the demo's own track, null when it never asked
    };

    std::vector<Lane> lanes(std::vector<std::string>& groups, std::vector<int>& groupOf) const;
    void applyToDemo();
    void afterEdit(bool changed);
    int playRow() const;
    int currentTrack() const; // document index of the chosen lane's track, or -1
    double valueAt(const Lane& lane, double row) const;
    void drawRuler(float x0, float width);
    void drawCurve(const Lane* lane, float x0, float width);
    void drawLane(const Lane& lane, float x0, float width, float height);
    void dragKeys();
    void copyKeys();
    void pasteKeys();
    void insertKey();
    float rowToX(double row, float x0) const {
        return x0 + static_cast<float>((row - viewRow) * pixelsPerRow);
    }
    double xToRow(float x, float x0) const { return viewRow + (x - x0) / pixelsPerRow; }

    Demo& demo;
    Transport& transport;
    std::string script;
    ScriptDocument document;
    bool loaded = false;
    bool shown = false;
    bool conflict = false;
    bool takeFileNext = false;
    std::string synced; // the script's text on disk as last loaded or saved
    std::string message;
    int appliedRevision = -1;

    std::string chosen;            // the lane whose name was clicked last
    std::vector<KeyRef> selection; // sorted
    struct Clip {
        int lane = 0; // relative to the first copied track's lane
        std::vector<track_key> keys;
    };
    std::vector<Clip> clipboard;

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
};
