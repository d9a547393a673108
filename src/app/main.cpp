// The demo's entry point: banner, then the music's load on worker threads, meanwhile the display,
// the demo context and the frame composition, then the music once loaded and the frame loop until
// it ends or the viewer quits. Everything else runs on this thread, and so does every report of a
// failure, in the order display, music, shaders; the audio callback is the player's. The options open a window, start elsewhere in the
// music or run edit mode; without any the demo plays full screen from the start.
#include "command_line.h"
#include "composition.h"
#include "music_load.h"
#include "demo.h"
#include "display_host.h"
#include "edit_session.h"
#include "fps_counter.h"
#include "options.h"
#include "track_drift.h"
#include "window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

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

    const DisplayBackend backend = DisplayBackend::OnScreen;
    std::cout << "velkra" << std::endl;

    struct stat music;
    if (stat("music.ogg", &music) != 0 && errno == ENOENT) {
        // Started outside the data folder: the demo is about to fail on its music; say where it looked.
        char* here = getcwd(nullptr, 0);
        std::cerr << "hint: there is no music.ogg in " << (here != nullptr ? here : "the current folder")
                  << "; start velkra in the demo's data folder, or give it with --data DIR" << std::endl;
        std::free(here);
    }
    // The music is read, decoded and analysed on worker threads while this thread starts the
    // display and builds the shaders. The banner's platform is the video driver SDL picks, known
    // only once SDL's video is up, which the load need not wait for.
    MusicLoad load("music.ogg");
    std::cout << "Platform: " << startDisplayPlatform(backend) << std::endl;
    Window window(backend, options.windowed ? options.windowWidth : 0, options.windowed ? options.windowHeight : 0);
    if (options.edit) {
        // Every event from the start, so that an Escape during loading is not lost.
        window.setEventSink([](const SDL_Event&) {});
    }
    Demo demo(window, load);
    std::unique_ptr<Composition> built = buildComposition(window, demo, [&] { demo.startMusic(static_cast<float>(options.start)); });
    Composition& composition = *built;
    FpsCounter fpsCounter(2.0f, 64); // kept for diagnostics; never fed, so it prints nothing
    for (const std::string& warning : scriptDriftWarnings(".")) {
        std::cerr << warning << std::endl;
    }

    if (options.edit) {
        EditSession session(window, demo, composition, options.script.empty() ? "demo.tracks" : options.script);
        return session.run();
    }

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
    // The locals go in reverse order: the composition empties the scene list before the Demo goes.
    return 0;
}
