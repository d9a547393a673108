#include "edit_session.h"

#include "composition.h"
#include "debug.h"
#include "demo.h"
#include "file_reader.h"
#include "gl_shader.h"
#include "key_help.h"
#include "music_position.h"
#include "overlay.h"
#include "path_names.h"
#include "timeline_panel.h"
#include "track_script.h"
#include "window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "m:ss.cc" of a time in seconds, 0 and up.
std::string clockText(double seconds) {
    const long centis = std::lround(std::max(seconds, 0.0) * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", centis / 6000, centis / 100 % 60, centis % 100);
    return text;
}

// The last lines of a long message: a compile error ends with the compiler's log, which is what
// the panel must show.
std::string lastLines(const std::string& text, int count) {
    size_t at = text.size();
    for (int n = 0; n <= count && at != std::string::npos && at > 0; ++n) {
        at = text.rfind('\n', at - 1);
    }
    return at == std::string::npos || at == 0 ? text : "..." + text.substr(at);
}

// A signal that asks edit mode to end: the frame loop keeps the edits, then exits.
volatile std::sig_atomic_t endSignal = 0;

void onEndSignal(int signal) {
    endSignal = signal;
}

// A second Escape within this time quits although the edits cannot be kept.
constexpr auto QUIT_AGAIN = std::chrono::seconds(3);

// Frames the interface needs before a change of focus shows in its claim on the keyboard: a field
// asked for focus takes it in the frame after the one that asks, and the claim follows a frame
// later; a click takes effect in the next frame. The most a key waits, should the claim never come.
constexpr int FOCUS_FRAMES = 4;
constexpr int CLICK_FRAMES = 2;

// Keys that act on a text field without typing into it: Enter, Tab and Escape end or move the
// field's focus, the others edit it. The interface sees a key as held or not once a frame, so a
// press and release between two frames would be lost: each gets a frame of its own.
bool isFieldControlKey(SDL_Keycode key) {
    return key < SDLK_SPACE || key == SDLK_DELETE || (key & SDLK_SCANCODE_MASK) != 0;
}

} // namespace

EditSession::EditSession(Window& window, Demo& demo, Composition& composition, std::string script)
    : window(window), demo(demo), composition(composition), script(std::move(script)),
      transport(demo.getPlayer()),
      scriptFile(this->script, ".",
                 ScriptFile::Target{
                     [&demo](const std::string& name, const std::vector<track_key>& keys) {
                         return demo.setTrackKeys(name, keys);
                     },
                     [this](const std::vector<ScriptSection>& sections) {
                         std::vector<Transport::Section> marks;
                         for (const ScriptSection& s : sections) {
                             marks.push_back({s.row / MusicalGrid::ROW_RATE, s.name});
                         }
                         transport.setSections(std::move(marks));
                     },
                     [this](const std::string& problem, const std::string& success) {
                         report(SCRIPT, problem, success);
                     }}),
      sceneTrack(demo.getSyncTrack("scene")) {
    // The data folder, the script's, and a linked script's target's: the watcher watches a folder
    // given twice only once.
    std::vector<std::string> folders{".", folderOf(this->script)};
    for (const std::string& folder : scriptFile.watchedFolders()) {
        folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        std::string error;
        if (!watcher.watchFolder(folder, error)) {
            std::cerr << "velkra: cannot watch " << folder << " for changes: " << error << '\n';
        }
    }
    // Said once on stderr; the error panel keeps it in view, since a reload may then lag a second.
    if (!watcher.fallbackNote().empty()) {
        std::cerr << "velkra: " << watcher.fallbackNote() << '\n';
        errors[WATCHER] = "live reload: " + watcher.fallbackNote();
    }
    overlay = std::make_unique<Overlay>(window.getSdlWindow());
    // The panel's window is drawn again only when it changes: the software renderer's cost of its
    // many small shapes would otherwise come out of every frame of the picture.
    overlay->cacheWindow(TimelinePanel::WINDOW_ID);
    timeline = std::make_unique<TimelinePanel>(demo, transport, scriptFile);
    // The script's sections and keys as they are now: the track files may be older than the script.
    scriptFile.open(std::chrono::steady_clock::now());
    restoreView();
}

EditSession::~EditSession() {
    window.setOverlay(nullptr);
    window.setEventSink(nullptr);
}

int EditSession::run() {
    window.setEventSink([this](const SDL_Event& event) { return handleEvent(event); },
                        [this] { return mayTakeEvents(); });
    window.setOverlay([this](int w, int h) { drawOverlay(w, h); });
    // SIGINT, SIGTERM and SIGHUP (the terminal gone) end edit mode between two frames, once the
    // edits are kept. A reader of standard error that went away is no reason to lose them: a
    // message that cannot be written is dropped.
    struct sigaction ending {}, ignoring {};
    ending.sa_handler = onEndSignal;
    sigemptyset(&ending.sa_mask);
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    struct sigaction oldInt {}, oldTerm {}, oldHup {}, oldPipe {};
    endSignal = 0;
    sigaction(SIGINT, &ending, &oldInt);
    sigaction(SIGTERM, &ending, &oldTerm);
    sigaction(SIGHUP, &ending, &oldHup);
    sigaction(SIGPIPE, &ignoring, &oldPipe);
    int status = 0;
    lastFrame = std::chrono::steady_clock::now();
    for (;;) {
        if (settleFrames > 0) {
            settleFrames--; // the frame drawn by this swap
        }
        if (!window.swapBuffers()) {
            if (mayQuit()) {
                break;
            }
            window.keepRunning();
        }
        if (endSignal != 0) {
            status = 128 + endSignal;
            if (!scriptFile.keepForQuit()) {
                std::cerr << "velkra: " << scriptFile.lostText() << std::flush;
            }
            break;
        }
        applyChanges();
        scriptFile.update(std::chrono::steady_clock::now());
        transport.update();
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
            fps = fps == 0.0 ? 1.0 / dt : fps * 0.9 + 0.1 / dt;
        }
    }
    keepView();
    // The script is kept, but the demo without --edit would play old keys: say which, and end
    // with a failure.
    const auto& unwritten = scriptFile.unwrittenTrackFiles();
    if (!unwritten.empty()) {
        std::string names;
        for (const auto& [path, why] : unwritten) {
            names += (names.empty() ? "" : ", ") + path;
        }
        std::cerr << "velkra: " << unwritten.size() << " track " << (unwritten.size() == 1 ? "file" : "files")
                  << " not written: " << names << " (" << unwritten.begin()->second
                  << "); velkra-tracks build " << script << " writes them\n";
        status = status == 0 ? 1 : status;
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    return status;
}

void EditSession::restoreView() {
    std::vector<std::string> complaints;
    viewRead = loadViewLayout(script, complaints);
    for (const std::string& complaint : complaints) {
        std::cerr << "velkra: " << complaint << '\n';
    }
    for (int slot = 1; slot <= ViewLayout::BOOKMARKS; slot++) {
        transport.putBookmark(slot, viewRead.bookmarks[static_cast<size_t>(slot - 1)]);
    }
    if (viewRead.loopStart < viewRead.loopEnd) {
        transport.restoreLoop(viewRead.loopStart, viewRead.loopEnd, viewRead.looping);
    }
    timeline->restoreLayout(viewRead);
}

void EditSession::keepView() const {
    ViewLayout now = viewRead;
    for (int slot = 1; slot <= ViewLayout::BOOKMARKS; slot++) {
        now.bookmarks[static_cast<size_t>(slot - 1)] = transport.getBookmark(slot);
    }
    // Marks that make no loop are not worth keeping.
    const bool loop = transport.getLoopStart() < transport.getLoopEnd();
    now.loopStart = loop ? transport.getLoopStart() : 0.0;
    now.loopEnd = loop ? transport.getLoopEnd() : 0.0;
    now.looping = loop && transport.isLooping();
    timeline->keepLayout(now);
    // A session that changed nothing of it leaves no file behind.
    if (now == viewRead) {
        return;
    }
    std::string written, error;
    if (!saveViewLayout(script, now, written, error)) {
        std::cerr << "velkra: the window's layout is not kept: " << error << '\n';
    }
}

bool EditSession::mayQuit() {
    const auto now = std::chrono::steady_clock::now();
    if (scriptFile.keepForQuit()) {
        return true;
    }
    if (quitWasRefused && now - quitRefused <= QUIT_AGAIN) {
        std::cerr << "velkra: quit as asked twice; " << scriptFile.lostText() << std::flush;
        return true;
    }
    quitWasRefused = true;
    quitRefused = now;
    return false;
}

bool EditSession::mayTakeEvents() const {
    if (settleFrames <= 0) {
        return true;
    }
    switch (awaited) {
    case Awaited::FIELD_FOCUSED:
        return overlay->claimsKeyboard();
    case Awaited::FIELD_LEFT:
        return !overlay->claimsKeyboard();
    case Awaited::FRAMES:
        break;
    }
    return false;
}

bool EditSession::handleEvent(const SDL_Event& event) {
    const bool claimed = overlay->processEvent(event);
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        // A click may put the focus in a field or take it out: the keys after it wait for it.
        settleFrames = CLICK_FRAMES;
        awaited = Awaited::FRAMES;
        return false;
    }
    if (event.type != SDL_KEYDOWN) {
        return true;
    }
    if (claimed) {
        timeline->claimedKey(event);
        if (!isFieldControlKey(event.key.keysym.sym)) {
            return true;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        const bool leaves = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_TAB;
        settleFrames = leaves ? FOCUS_FRAMES : 1;
        awaited = leaves ? Awaited::FIELD_LEFT : Awaited::FRAMES;
        return false;
    }
    const bool fieldBefore = timeline->hasOpenField();
    routeKey(event);
    if (!fieldBefore && timeline->hasOpenField()) {
        // The keys typed after the one that opened a field are its text; the opening key's own
        // text (the "s" of S), which SDL queues right behind it, is not.
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        }
        settleFrames = FOCUS_FRAMES;
        awaited = Awaited::FIELD_FOCUSED;
        return false;
    }
    return true;
}

void EditSession::routeKey(const SDL_Event& event) {
    const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    if (ctrl && (event.key.keysym.sym == SDLK_s || event.key.keysym.sym == SDLK_r ||
                 event.key.keysym.sym == SDLK_o)) {
        // A drag still held ends here: what is saved or replaced is the text as it stands.
        timeline->endDrag();
    }
    if (ctrl && event.key.keysym.sym == SDLK_s) {
        scriptFile.save();
        return;
    }
    if (ctrl && event.key.keysym.sym == SDLK_r) {
        scriptFile.takeDisk();
        return;
    }
    if (ctrl && event.key.keysym.sym == SDLK_o) {
        scriptFile.loadRecovery();
        return;
    }
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    const SDL_Keycode key = event.key.keysym.sym;
    // "?" is Shift and "/" on most layouts, a key of its own on a few.
    if (key == SDLK_F1 || key == SDLK_QUESTION || (key == SDLK_SLASH && shift)) {
        helpShown = !helpShown;
        return;
    }
    // Alt with the arrows steps by rows; Ctrl or Alt with a digit sets or jumps to a bookmark. Taken
    // before the timeline, whose digits alone set the interpolation.
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    if (alt && !ctrl && (key == SDLK_LEFT || key == SDLK_RIGHT)) {
        transport.stepRows(key == SDLK_LEFT ? -1 : 1);
        return;
    }
    if (alt != ctrl && key >= SDLK_1 && key <= SDLK_9) {
        const int slot = static_cast<int>(key - SDLK_1) + 1;
        if (ctrl) {
            transport.setBookmark(slot);
        } else {
            transport.jumpToBookmark(slot);
        }
        return;
    }
    if (timeline->handleKey(event) == TimelinePanel::Action::USED) {
        return;
    }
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
    const FileWatcher::Changes changes = watcher.poll();
    if (changes.empty()) {
        return;
    }
    bool scriptChanged = false;
    bool shadersChanged = false;
    bool musicChanged = false;
    // Resolving the script's link is a system call: done once here, and a changed path is asked
    // about only when its name is one of the script's two.
    const std::vector<std::string> scriptFolders = scriptFile.watchedFolders();
    std::error_code noTarget;
    const std::string scriptNames[] = {fileNameOf(script),
                                       fileNameOf(std::filesystem::canonical(script, noTarget).string())};
    for (const std::string& path : changes.paths) {
        const std::string folder = folderOf(path);
        const std::string name = fileNameOf(path);
        if (!scriptChanged && (name == scriptNames[0] || name == scriptNames[1])) {
            scriptChanged = scriptFile.isScriptPath(path);
        }
        if (folder == ".") {
            shadersChanged = shadersChanged || endsWith(name, ".frag") || endsWith(name, ".vert");
            musicChanged = musicChanged || name == "music.ogg";
        }
    }
    // A folder whose changes were lost, or which went away or came back: whatever it holds is
    // checked again.
    for (const std::string& folder : changes.rescan) {
        scriptChanged = scriptChanged || folder == folderOf(script) ||
                        std::find(scriptFolders.begin(), scriptFolders.end(), folder) != scriptFolders.end();
        shadersChanged = shadersChanged || folder == ".";
        musicChanged = musicChanged || folder == ".";
    }
    for (const std::string& folder : changes.stopped) {
        std::cerr << "velkra: stopped watching " << folder << " for changes: it was removed or moved away\n";
    }
    for (const std::string& folder : changes.resumed) {
        std::cerr << "velkra: watching " << folder << " for changes again\n";
    }
    if (!changes.stopped.empty() || !changes.resumed.empty()) {
        std::string& line = errors[WATCHER];
        line = watcher.fallbackNote().empty() ? "" : "live reload: " + watcher.fallbackNote();
        for (const std::string& folder : watcher.missingFolders()) {
            line += (line.empty() ? "" : "\n") +
                    ("live reload: " + folder + " is gone; watched again once it is back");
        }
    }
    if (scriptChanged) {
        // A link replaced by one into another folder: that folder's changes are the script's now.
        for (const std::string& folder : scriptFolders) {
            std::string ignored;
            watcher.watchFolder(folder, ignored);
        }
    }
    if (musicChanged) {
        reloadMusic();
    }
    if (scriptChanged) {
        scriptFile.diskChanged();
    }
    if (shadersChanged) {
        reloadShaders();
    }
}

void EditSession::report(Source source, const std::string& problem, const std::string& success) {
    errors[source] = problem;
    lastReload = problem.empty() ? success : "failed: " + problem.substr(0, problem.find('\n'));
    std::cerr << "velkra: " << (problem.empty() ? success : problem) << '\n' << std::flush;
}

void EditSession::reloadShaders() {
    try {
        DieThrows guard;
        composition.rebuild();
        // Tracks asked for anew load from their files: the window's keys go in again.
        scriptFile.reapply();
        report(SHADERS, "", "shaders rebuilt");
    } catch (const FatalError& failure) {
        // The rebuild stops at the first failure; every other shader file is compiled on its own
        // so that all the broken ones are told at once, not one after the other as each is fixed.
        std::string problems = readableFailure(failure);
        for (const std::string& other : brokenShaderFiles()) {
            if (problems.find(other) == std::string::npos) {
                problems += "\n" + other;
            }
        }
        report(SHADERS, problems, "");
    }
}

std::string EditSession::readableFailure(const FatalError& failure) {
    // A compile error's readable form names the file and shows the lines at fault.
    const std::string& detail = failure.detail;
    return detail.empty() ? failure.what() : detail.substr(0, detail.find_last_not_of('\n') + 1);
}

std::vector<std::string> EditSession::brokenShaderFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && (endsWith(name, ".frag") || endsWith(name, ".vert"))) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> broken;
    for (const std::string& name : names) {
        try {
            DieThrows guard;
            GlShader::loadFromFile(name);
        } catch (const FatalError& failure) {
            broken.push_back(readableFailure(failure));
        }
    }
    return broken;
}

void EditSession::reloadMusic() {
    try {
        DieThrows guard;
        demo.reloadMusic("music.ogg");
        transport.setPlayer(demo.getPlayer());
        report(MUSIC, "", "music.ogg decoded again");
    } catch (const FatalError& failure) {
        report(MUSIC, failure.what(), "");
    }
}

std::string EditSession::statusText() const {
    const double t = transport.getTime();
    const long row = transport.getRow();
    const std::string& section = transport.sectionAt(t);
    const int scene = sceneIndex(demo.getValue(sceneTrack), _scenes.size());
    char fpsText[16];
    std::snprintf(fpsText, sizeof fpsText, "%.0f", fps);
    std::string loop = transport.isLooping() ? "loop " + clockText(transport.getLoopStart()) + "-" +
                                                   clockText(transport.getLoopEnd())
                                             : "no loop";
    return clockText(t) + "  " + formatMusicPosition(t) + "  row " + std::to_string(row) +
           (section.empty() ? "" : "  " + section) + "\nscene " + std::to_string(scene) + "  " + fpsText +
           " fps  " + (transport.isPaused() ? "paused" : "playing") + "  " + loop +
           "\nlast reload: " + lastReload +
           (scriptFile.statusLine().empty() ? "" : "\n" + scriptFile.statusLine());
}

void EditSession::drawOverlay(int surfaceWidth, int surfaceHeight) {
    // The picture keeps clear of the timeline from the next frame on.
    window.setPictureArea(timeline->pictureArea(surfaceWidth, surfaceHeight));
    bool anyError = false;
    for (const std::string& e : errors) {
        anyError = anyError || !e.empty();
    }
    if (!overlayShown && !anyError && !timeline->isShown() && !helpShown) {
        return;
    }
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
        ImGui::SetNextWindowPos(ImVec2(8.0f, static_cast<float>(surfaceHeight) - 8.0f), 0,
                                ImVec2(0.0f, 1.0f));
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
    if (helpShown) {
        drawKeyHelp(static_cast<float>(surfaceWidth), static_cast<float>(surfaceHeight));
    }
    overlay->endFrameAndDraw();
}
