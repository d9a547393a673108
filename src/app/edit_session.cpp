/*
 * Runs the demo in a frame loop that reloads the script, the shaders and the music while it plays.
 * Each turn of the loop presents the last frame, writes track files still owed, polls the watched
 * folders, moves the transport and the Demo to the current time and renders. File changes and keys
 * lead to the same reload methods, which keep one error text per source for the overlay. A script
 * reload takes effect in two steps: keys and sections go into memory at once, and the track files
 * are written later from the pending copy.
 */
#include "edit_session.h"

#include "composition.h"
#include "debug.h"
#include "demo.h"
#include "file_reader.h"
#include "music_position.h"
#include "overlay.h"
#include "timeline_panel.h"
#include "track_script.h"
#include "window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder comes without its trailing slash, except for the root: "a/b.tracks" gives "a",
// "/b.tracks" gives "/" and "b.tracks" gives ".". applyChanges compares these strings, so the
// script's path and a reported path must be spelled alike to match.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "m:ss.cc" of a time in seconds, 0 and up.
std::string clockText(double seconds) {
    // Rounding to whole hundredths before splitting carries into the seconds and minutes: 59.999
    // becomes 6000 and prints as 1:00.00, never as 0:60.00. 83.456 becomes 8346, printed as
    // 1:23.46.
    const long centis = std::lround(std::max(seconds, 0.0) * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", centis / 6000, centis / 100 % 60, centis % 100);
    return text;
}

// The last lines of a long message: a compile error ends with the compiler's log, which is what
// the panel must show.
std::string lastLines(const std::string& text, int count) {
    // Each pass steps back to the previous newline, and a newline at the very end uses up the
    // first pass. With count 1, "a\nb\nc\n" goes from index 5 to index 3 and gives "..." followed
    // by "\nc\n".
    size_t at = text.size();
    for (int n = 0; n <= count && at != std::string::npos && at > 0; ++n) {
        at = text.rfind('\n', at - 1);
    }
    // Running out of newlines means that the text is short enough to show whole, without the dots.
    return at == std::string::npos || at == 0 ? text : "..." + text.substr(at);
}

} // namespace

// The parameter script is moved from in the initialiser list, so the body must use this->script.
// The timeline has to exist before the closing reloadScript, which hands it the text.
EditSession::EditSession(Window& window, Demo& demo, Composition& composition, std::string script)
    : window(window), demo(demo), composition(composition), script(std::move(script)),
      transport(demo.getPlayer()), sceneTrack(demo.getSyncTrack("scene")) {
    std::vector<std::string> folders{"."};
    // The data folder is always watched, for shaders and music; the script's folder joins it when
    // it is a different one. A folder that cannot be watched costs a message, not the session.
    if (folderOf(this->script) != ".") {
        folders.push_back(folderOf(this->script));
    }
    for (const std::string& folder : folders) {
        std::string error;
        if (!watcher.watchFolder(folder, error)) {
            std::cerr << "velkra: cannot watch " << folder << " for changes: " << error << '\n';
        }
    }
    // Said once; watcher.fallbackNote() keeps it for the overlay.
    if (!watcher.fallbackNote().empty()) {
        std::cerr << "velkra: " << watcher.fallbackNote() << '\n';
    }
    overlay = std::make_unique<Overlay>(window.getSdlWindow());
    timeline = std::make_unique<TimelinePanel>(demo, transport, this->script);
    // The script's sections and keys as they are now: the track files may be older than the script.
    reloadScript();
}

// A reload may still be waiting for its save when the loop ends, so the files are written here.
// Both callbacks given to the window capture this and must be cleared before the object goes.
EditSession::~EditSession() {
    if (savePending) {
        saveTrackFiles();
    }
    window.setOverlay(nullptr);
    window.setEventSink(nullptr);
}

void EditSession::run() {
    window.setEventSink([this](const SDL_Event& event) { handleEvent(event); });
    window.setOverlay([this](int w, int h) { drawOverlay(w, h); });
    lastFrame = std::chrono::steady_clock::now();
    while (window.swapBuffers()) {
        if (savePending) {
            saveTrackFiles(); // the script's picture is on screen now
        }
        // Changes are applied before the clock moves and the frame is rendered, so a reload
        // already shows in this turn's picture.
        applyChanges();
        transport.update();
        // While paused the time comes from the transport, so a seek moves the picture although no
        // music runs.
        if (transport.isPaused()) {
            demo.updateAt(transport.getTime());
        } else {
            demo.update();
        }
        composition.render();
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - lastFrame).count();
        lastFrame = now;
        if (dt > 0.0) {
            // A running average that gives the newest frame a tenth of the weight; the first
            // measured frame sets it directly. At 60 fps, one frame of 20 ms gives 54 + 5 = 59.
            fps = fps == 0.0 ? 1.0 / dt : fps * 0.9 + 0.1 / dt;
        }
    }
    timeline->keepUnsaved();
}

// Keys are offered in a fixed order: the overlay, then the timeline, then the transport shortcuts
// below. A key the overlay claims goes no further than claimedKey, so typing into a field does not
// also seek or pause.
void EditSession::handleEvent(const SDL_Event& event) {
    const bool claimed = overlay->processEvent(event);
    if (claimed && event.type == SDL_KEYDOWN) {
        timeline->claimedKey(event);
    }
    if (claimed || event.type != SDL_KEYDOWN) {
        return;
    }
    switch (timeline->handleKey(event)) {
    case TimelinePanel::Action::USED:
        return;
    case TimelinePanel::Action::RELOAD:
        reloadScript();
        return;
    case TimelinePanel::Action::IGNORED:
        // Leaves this switch alone; the key goes on to the shortcuts below.
        break;
    }
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    switch (event.key.keysym.sym) {
    case SDLK_SPACE:
        transport.togglePause();
        break;
    case SDLK_LEFT:
        transport.seekBeats(shift ? -MusicalGrid::BEATS_PER_BAR : -1);
        break;
    case SDLK_RIGHT:
        transport.seekBeats(shift ? MusicalGrid::BEATS_PER_BAR : 1);
        break;
    case SDLK_PAGEUP:
        transport.previousSection();
        break;
    case SDLK_PAGEDOWN:
        transport.nextSection();
        break;
    case SDLK_HOME:
        transport.seek(0.0);
        break;
    case SDLK_LEFTBRACKET:
        transport.setLoopStart();
        break;
    case SDLK_RIGHTBRACKET:
        transport.setLoopEnd();
        break;
    case SDLK_l:
        transport.toggleLoop();
        break;
    case SDLK_h:
        overlayShown = !overlayShown;
        break;
    default:
        break;
    }
}

void EditSession::applyChanges() {
    bool scriptChanged = false;
    bool shadersChanged = false;
    bool musicChanged = false;
    const std::string scriptName = fileNameOf(script);
    const std::string scriptFolder = folderOf(script);
    // All the paths of one poll are gathered into flags first, so several changes to one file, or
    // to several shaders, cause a single reload.
    for (const std::string& path : watcher.poll()) {
        const std::string folder = folderOf(path);
        const std::string name = fileNameOf(path);
        scriptChanged = scriptChanged || (folder == scriptFolder && name == scriptName);
        // Shaders and music count in the data folder alone; a shader saved beside a script kept
        // elsewhere triggers nothing.
        if (folder == ".") {
            shadersChanged = shadersChanged || endsWith(name, ".frag") || endsWith(name, ".vert");
            musicChanged = musicChanged || name == "music.ogg";
        }
    }
    if (musicChanged) {
        reloadMusic();
    }
    if (scriptChanged) {
        reloadScript();
    }
    if (shadersChanged) {
        reloadShaders();
    }
}

// An empty problem means success and clears that source's earlier error, leaving the other
// sources' errors on show. The status line takes just the first line of a problem, while errors
// and the console get it whole.
void EditSession::report(Source source, const std::string& problem, const std::string& success) {
    errors[source] = problem;
    lastReload = problem.empty() ? success : "failed: " + problem.substr(0, problem.find('\n'));
    std::cerr << "velkra: " << (problem.empty() ? success : problem) << '\n' << std::flush;
}

// Returns true once the new keys are in the Demo, before any track file is written. Sections and
// keys are not touched until the whole script has parsed, so a script with mistakes leaves the
// picture as it was.
bool EditSession::reloadScript() {
    std::string text;
    std::string error;
    if (!readWholeFile(script, text, error, MAX_SCRIPT_BYTES)) {
        report(SCRIPT, script + ": " + error, "");
        return false;
    }
    // The text is offered to the timeline before it is parsed, so a script that then fails to
    // parse has still been handed over.
    if (!timeline->takeScriptText(text)) {
        // The window's unsaved edits stay on screen until the user chooses.
        report(SCRIPT, "", script + " changed on disk while the editor has unsaved edits (Ctrl+R takes it)");
        return false;
    }
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> problems;
    std::vector<ScriptSection> sections;
    if (!parseScript(text, script, tracks, problems, &sections)) {
        std::string all;
        for (const std::string& p : problems) {
            all += (all.empty() ? "" : "\n") + p;
        }
        report(SCRIPT, all, "");
        return false;
    }
    // The transport gets its sections in time order; the stable sort keeps sections on the same
    // row in script order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ScriptSection& a, const ScriptSection& b) { return a.row < b.row; });
    std::vector<Transport::Section> marks;
    for (const ScriptSection& s : sections) {
        // Rows become seconds here, the reverse of the row number in statusText.
        marks.push_back({s.row / MusicalGrid::ROW_RATE, s.name});
    }
    transport.setSections(std::move(marks));
    size_t keys = 0;
    for (const ScriptTrack& t : tracks) {
        keys += t.keys.size();
        demo.setTrackKeys(t.name, t.keys);
    }
    // The track files follow one frame later, so that the demo without edit mode plays what was
    // just seen: each is synced to disk, which takes longer than a frame, and the picture need not wait.
    pendingTracks = std::move(tracks);
    // A further reload before the save replaces the pending tracks and this count together, so the
    // newest script is the one written.
    pendingKeys = keys;
    savePending = true;
    return true;
}

void EditSession::saveTrackFiles() {
    // Cleared before the attempt, so a failed save is reported once and not repeated every frame;
    // the next reload asks for it again.
    savePending = false;
    std::string error;
    if (!saveTracks(pendingTracks, ".", error)) {
        report(SCRIPT, script + ": " + error, "");
        return;
    }
    // The success of a script reload is reported here and not in reloadScript, because it includes
    // the written files.
    report(SCRIPT, "",
           script + ": " + std::to_string(pendingTracks.size()) + " tracks, " + std::to_string(pendingKeys) +
               " keys, " + std::to_string(pendingTracks.size()) + " files written");
}

void EditSession::reloadShaders() {
    try {
        // The guard must live inside the try block: while it exists a failed build throws
        // FatalError, which the handler below turns into a report.
        DieThrows guard;
        composition.rebuild();
        report(SHADERS, "", "shaders rebuilt");
    } catch (const FatalError& failure) {
        // A compile error's readable form names the file and shows the lines at fault.
        const std::string& detail = failure.detail;
        // Trailing newlines are cut so that they do not take up lines in the error panel.
        report(SHADERS, detail.empty() ? failure.what() : detail.substr(0, detail.find_last_not_of('\n') + 1), "");
    }
}

void EditSession::reloadMusic() {
    try {
        DieThrows guard;
        demo.reloadMusic("music.ogg");
        // The transport was built on the earlier player, so it is given the current one again. If
        // the reload throws, this line is skipped and the transport keeps the player it has.
        transport.setPlayer(demo.getPlayer());
        report(MUSIC, "", "music.ogg decoded again");
    } catch (const FatalError& failure) {
        report(MUSIC, failure.what(), "");
    }
}

std::string EditSession::statusText() const {
    const double t = transport.getTime();
    const long row = static_cast<long>(std::floor(t * MusicalGrid::ROW_RATE));
    const std::string& section = transport.sectionAt(t);
    // The same selection as in Composition::render, so the number names the scene being drawn, or
    // is -1 when there is none.
    const int scene = sceneIndex(demo.getValue(sceneTrack), _scenes.size());
    char fpsText[16];
    std::snprintf(fpsText, sizeof fpsText, "%.0f", fps);
    std::string loop = transport.isLooping() ? "loop " + clockText(transport.getLoopStart()) + "-" +
                                                   clockText(transport.getLoopEnd())
                                             : "no loop";
    return clockText(t) + "  " + formatMusicPosition(t) + "  row " + std::to_string(row) +
           (section.empty() ? "" : "  " + section) + "\nscene " + std::to_string(scene) + "  " + fpsText + " fps  " +
           (transport.isPaused() ? "paused" : "playing") + "  " + loop + "\nlast reload: " + lastReload +
           (timeline->statusLine().empty() ? "" : "\n" + timeline->statusLine());
}

void EditSession::drawOverlay(int surfaceWidth, int surfaceHeight) {
    bool anyError = false;
    for (const std::string& e : errors) {
        anyError = anyError || !e.empty();
    }
    // An error brings up its panel even when the status is hidden. Returning before beginFrame
    // keeps it paired with endFrameAndDraw.
    if (!overlayShown && !anyError && !timeline->isShown()) {
        return;
    }
    // ImGui needs a positive frame time, so a sixtieth of a second stands in until fps has been
    // measured.
    overlay->beginFrame(surfaceWidth, surfaceHeight, static_cast<float>(fps > 0.0 ? 1.0 / fps : 1.0 / 60.0));
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
    if (overlayShown) {
        ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("status", nullptr, fixed);
        ImGui::TextUnformatted(statusText().c_str());
        ImGui::End();
    }
    if (anyError) {
        // The pivot (0, 1) anchors the window by its lower left corner, 8 pixels above the bottom
        // edge, so a longer message grows upwards: on a surface 720 high the corner stays at 712.
        ImGui::SetNextWindowPos(ImVec2(8.0f, static_cast<float>(surfaceHeight) - 8.0f), 0, ImVec2(0.0f, 1.0f));
        ImGui::SetNextWindowBgAlpha(0.85f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.35f, 0.0f, 0.0f, 1.0f));
        ImGui::Begin("errors", nullptr, fixed);
        for (const std::string& e : errors) {
            if (!e.empty()) {
                ImGui::TextUnformatted(lastLines(e, 14).c_str());
            }
        }
        ImGui::End();
        ImGui::PopStyleColor();
    }
    timeline->draw();
    overlay->endFrameAndDraw();
}
