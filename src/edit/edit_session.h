// Edit mode: the demo as a tool to make it with. It drives the frame loop with a transport (pause,
// seek, loop), watches the track script, the shader files and the music and takes every change
// in while the demo runs, and draws an overlay and an error panel over the window. A bad edit is
// shown and written to standard error, never fatal. Main thread only.
#pragma once

#include "file_watcher.h"
#include "script_file.h"
#include "transport.h"
#include "view_layout.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class Composition;
struct FatalError;
class Demo;
class Overlay;
class TimelinePanel;
class Window;
struct sync_track;
union SDL_Event;

class EditSession {
  public:
    // script: the track script to watch and apply (its track files are written into the data
    // folder, the current one); a missing script is watched for all the same.
    EditSession(Window& window, Demo& demo, Composition& composition, std::string script);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // The frame loop until quit or Escape; the process's exit status: 0, or 128 + the signal
    // (SIGINT, SIGTERM, SIGHUP) that ended it once the edits were kept, or 1 when track files of
    // the script could not be written.
    int run();

    // What the overlay shows, also for tests.
    std::string statusText() const;

  private:
    enum Source { SCRIPT, SHADERS, MUSIC, WATCHER, SOURCES }; // WATCHER: live reload falls back to polling

    // One input event; false when the next must wait for drawn frames (it may move the keyboard's
    // focus), so that every key goes to what had the focus when it was pressed.
    bool handleEvent(const SDL_Event& event);
    bool mayTakeEvents() const; // the focus settled since the last such event
    void routeKey(const SDL_Event& event); // a key the interface did not claim
    void applyChanges(); // whatever the watcher saw since the last frame
    bool mayQuit();      // Escape or a closed window: only when the edits are kept, or asked twice
    void reloadShaders();
    static std::string readableFailure(const FatalError& failure);
    // Each shader file of the folder that does not compile, told.
    static std::vector<std::string> brokenShaderFiles();
    void reloadMusic();
    void report(Source source, const std::string& problem, const std::string& success);
    void drawOverlay(int surfaceWidth, int surfaceHeight);
    void restoreView();   // at start: the layout the last session left, to the transport
    void keepView() const; // at quit: the layout written, when it differs from the one read

    Window& window;
    Demo& demo;
    Composition& composition;
    std::string script;
    Transport transport;
    ScriptFile scriptFile;
    const sync_track* sceneTrack; // looked up once: the overlay shows the scene every frame
    FileWatcher watcher;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<TimelinePanel> timeline;
    ViewLayout viewRead; // as read at start; a quit that changed none of it writes no file
    bool overlayShown = true;
    bool helpShown = false; // the table of keys and gestures
    std::string errors[SOURCES]; // the panel, one text per source; empty when it is fine
    std::string lastReload = "none yet";
    std::chrono::steady_clock::time_point quitRefused{}; // the last Escape refused
    bool quitWasRefused = false;
    // After an event that may move the keyboard's focus: frames still to draw before the next
    // event is judged, unless the interface's claim on the keyboard already is what is awaited.
    enum class Awaited { FRAMES, FIELD_FOCUSED, FIELD_LEFT };
    int settleFrames = 0;
    Awaited awaited = Awaited::FRAMES;
    double fps = 0.0;
    std::chrono::steady_clock::time_point lastFrame;
};
