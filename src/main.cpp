// The demo's entry point: banner, then the music's load on worker threads, meanwhile the display,
// the demo context and the frame composition, then the music once loaded and the frame loop until
// it ends or the viewer quits. Everything else runs on this thread, and so does every report of a
// failure, in the order display, music, shaders; the audio callback is the player's. The options
// open a window, start elsewhere in the music or run edit mode; without any the demo plays full
// screen from the start.
#include "command_line.h"
#include "composition.h"
#include "demo.h"
#include "display_host.h"
#include "edit_session.h"
#include "fps_counter.h"
#include "options.h"
#include "script_lock.h"
#include "startup.h"
#include "window.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One edit session per script, known before anything is loaded: a second one would save over the
// first one's edits, or leave them unoffered. Null (and said why) when another velkra holds it.
std::unique_ptr<ScriptLock> lockForEditing(const std::string& script) {
    // A reader of standard error that went away must not end a session holding edits, not even
    // before the loop starts: a message that cannot be written is dropped.
    signal(SIGPIPE, SIG_IGN);
    std::string problem, note;
    std::unique_ptr<ScriptLock> lock = ScriptLock::take(script, problem, note);
    if (!lock) {
        std::cerr << "velkra: " << problem << '\n';
        return nullptr;
    }
    if (!note.empty()) {
        std::cerr << "velkra: " << note << '\n';
    }
    return lock;
}

// Started outside the data folder, the demo is about to fail on its music: say where it looked.
void hintWithoutMusic() {
    struct stat music;
    if (stat("music.ogg", &music) != 0 && errno == ENOENT) {
        char* here = getcwd(nullptr, 0);
        std::cerr << "hint: there is no music.ogg in " << (here != nullptr ? here : "the current folder")
                  << "; start velkra in the demo's data folder, or give it with --data DIR" << std::endl;
        std::free(here);
    }
}

StartupSettings settingsFor(const Options& options, DisplayBackend backend) {
    StartupSettings settings;
    settings.backend = backend;
    settings.windowWidth = options.windowed ? options.windowWidth : 0;
    settings.windowHeight = options.windowed ? options.windowHeight : 0;
    settings.start = static_cast<float>(options.start);
    // The banner's platform is the video driver SDL picks, known only once SDL's video is up, which
    // the music's load need not wait for.
    settings.beforeDisplay = [backend] {
        std::cout << "Platform: " << startDisplayPlatform(backend) << std::endl;
    };
    if (options.edit) {
        // Every event from the start, so that an Escape during loading is not lost.
        settings.windowOpened = [](Window& window) {
            window.setEventSink([](const SDL_Event&) { return true; });
        };
    }
    return settings;
}

void play(Window& window, Demo& demo, Composition& composition) {
    // The swap presents the frame drawn in the previous iteration; it is the loop's only pacing.
    for (;;) {
        if (!window.swapBuffers()) {
            break;
        }
        demo.update();
        if (!demo.getPlayer().isPlaying()) {
            break;
        }
        composition.render();
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::cerr << "velkra: " << error << '\n' << usageText();
        return 2;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (!options.dataDir.empty() && !enterDataFolder(options.dataDir, error)) {
        std::cerr << "velkra: " << error << '\n';
        return 2;
    }
    const std::string script = options.script.empty() ? "demo.tracks" : options.script;
    std::unique_ptr<ScriptLock> lock;
    if (options.edit && !(lock = lockForEditing(script))) {
        return 1;
    }

    const DisplayBackend backend = DisplayBackend::OnScreen;
    std::cout << "velkra" << std::endl;
    hintWithoutMusic();
    Startup startup(settingsFor(options, backend));
    Window& window = startup.getWindow();
    Demo& demo = startup.getDemo();
    Composition& composition = startup.getComposition();
    // Made and never fed: the frame rate is measured by the benchmarks, and a line per interval
    // would mix with the demo's own output; kept so that a diagnostic run can feed it in one place.
    FpsCounter fpsCounter(2.0f, 64);

    if (options.edit) {
        EditSession session(window, demo, composition, script);
        return session.run();
    }
    play(window, demo, composition);
    // The start-up's objects go in reverse order: the composition empties the scene list before the
    // Demo goes.
    return 0;
}
