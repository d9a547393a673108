// The timeline panel's cost on the main thread per frame, with the music's waveform and levels
// shown: the demo's own data (music, script, every track the scenes ask for), the panel at
// 1280 x 720 on the headless GL, paused in the middle of the music. Two figures, each the median of
// many frames in the main thread's own CPU time (other programs' load moves it less than the wall
// clock): the panel building its frame (the interface's frame, the panel's windows and draw lists),
// and that plus handing the frame to the GL, which on the headless host is Mesa's software renderer
// working on this thread. At the default zoom and zoomed all the way out, where a column spans the
// most music. The goal for the panel's own work is under 1 ms; the ratio to it is printed.
#include "edit_bench_data.h"
#include "composition.h"
#include "demo.h"
#include "overlay.h"
#include "script_file.h"
#include "startup.h"
#include "timeline_panel.h"
#include "transport.h"
#include "window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

struct Figures {
    double build;
    double whole;
};

Figures measure(Overlay& overlay, TimelinePanel& panel, int frames) {
    std::vector<double> build, whole;
    for (int i = 0; i < frames + 10; ++i) {
        const double start = threadCpuMs();
        overlay.beginFrame(1280, 720, 1.0f / 60.0f);
        panel.draw();
        const double built = threadCpuMs();
        overlay.endFrameAndDraw();
        const double end = threadCpuMs();
        if (i >= 10) { // the first frames make the font atlas and the windows
            build.push_back(built - start);
            whole.push_back(end - start);
        }
    }
    return {median(build), median(whole)};
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    DataCopy data("timeline_bench");
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    {
        Window window(DisplayBackend::Headless);
        StartupSettings settings;
        settings.device = Player::Device::Closed;
        Startup startup(window, settings); // the scenes ask for their tracks: every lane there
        Demo& demo = startup.getDemo();
        Transport transport(demo.getPlayer());
        ScriptFile file("demo.tracks", ".", demoTracksOnly(demo));
        file.open(std::chrono::steady_clock::now());
        transport.seek(demo.getPlayer().getSampleCount() / 2.0 / demo.getPlayer().getSampleRate());
        demo.updateAt(static_cast<float>(transport.getTime()));
        Overlay overlay(nullptr);
        TimelinePanel panel(demo, transport, file);
        panel.handleKey(keyDown(SDLK_t));

        const Figures near = measure(overlay, panel, frames);
        for (int i = 0; i < 12; ++i) // 2 pixels a row down to the least, 0.05
            panel.handleKey(keyDown(SDLK_MINUS));
        const Figures far = measure(overlay, panel, frames);

        std::printf("timeline panel at 1280 x 720, main thread CPU per frame (median of %d frames)\n", frames);
        std::printf("%-34s %9s %12s\n", "", "building", "and the GL");
        std::printf("%-34s %6.3f ms %9.3f ms\n", "default zoom (2 pixels a row)", near.build, near.whole);
        std::printf("%-34s %6.3f ms %9.3f ms\n", "zoomed out (the whole music)", far.build, far.whole);
        const double worst = std::max(near.build, far.build);
        std::printf("the panel's own work, worst of the two: %.3f ms, %.2f of the 1 ms goal\n", worst, worst / 1.0);
        std::printf("(the GL column is Mesa's software renderer at work on this thread, which a GPU does itself)\n");
    }
    return 0;
}
