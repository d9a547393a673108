// A whole frame of edit mode with the timeline shown beside the same frame of the plain windowed
// demo, at the same moments of the demo's own music: the demo's data, a 960 x 540 window on the
// headless GL (through the scaler, as `velkra --window` draws), the music held still at each moment.
// A plain frame is the picture rendered and scaled onto the surface; an edit frame adds the panel
// with its waveform, and the picture scaled into the space above it. Each frame ends with glFinish,
// so that the software renderer's work is inside the figure; the two kinds are taken in turn, in
// blocks, so that a change of the machine's load reaches both. The figure is the median wall time of
// a frame and the ratio edit / plain, beside its goal of 1.10.
//
// Usage: edit_frame_bench [FRAMES_PER_BLOCK [SECONDS...]]   (default 20 frames, at 24 s and 72 s)
#include "edit_bench_data.h"
#include "composition.h"
#include "demo.h"
#include "overlay.h"
#include "script_file.h"
#include "startup.h"
#include "timeline_panel.h"
#include "transport.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int BLOCKS = 8;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One frame as the loop of either mode draws it, in milliseconds of wall time.
double frameMs(Window& window, Demo& demo, Composition& composition, float time) {
    const auto start = std::chrono::steady_clock::now();
    window.swapBuffers();
    demo.updateAt(time);
    composition.render();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    std::vector<float> moments;
    for (int i = 2; i < argc; ++i)
        moments.push_back(static_cast<float>(std::atof(argv[i])));
    if (moments.empty())
        moments = {24.0f, 72.0f};

    DataCopy data("edit_frame_bench");
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    {
        StartupSettings settings;
        settings.backend = DisplayBackend::Headless;
        settings.windowWidth = 960;
        settings.windowHeight = 540;
        settings.device = Player::Device::Closed;
        Startup startup(settings);
        Window& window = startup.getWindow();
        Demo& demo = startup.getDemo();
        Composition& composition = startup.getComposition();
        Transport transport(demo.getPlayer());
        ScriptFile file("demo.tracks", ".", demoTracksOnly(demo));
        file.open(std::chrono::steady_clock::now());
        Overlay overlay(nullptr);
        TimelinePanel panel(demo, transport, file);
        SDL_Event showTimeline{};
        showTimeline.type = SDL_KEYDOWN;
        showTimeline.key.keysym.sym = SDLK_t;
        panel.handleKey(showTimeline);

        auto drawPanel = [&](int surfaceWidth, int surfaceHeight) {
            window.setPictureArea(panel.pictureArea(surfaceWidth, surfaceHeight));
            overlay.beginFrame(surfaceWidth, surfaceHeight, 1.0f / 60.0f);
            panel.draw();
            overlay.endFrameAndDraw();
        };

        std::printf("a frame at 960 x 540, wall time with glFinish (median of %d blocks of %d frames each)\n",
                    BLOCKS, frames);
        std::printf("%-10s %12s %12s %8s\n", "moment", "plain", "edit", "ratio");
        double worst = 0.0;
        for (const float moment : moments) {
            transport.seek(moment);
            std::vector<double> plain, edit;
            for (int block = 0; block < BLOCKS; ++block) {
                window.setOverlay(nullptr);
                window.setPictureArea(ScreenRect{});
                for (int i = 0; i < frames + 2; ++i) { // the first frames after a switch settle
                    const double ms = frameMs(window, demo, composition, moment);
                    if (i >= 2)
                        plain.push_back(ms);
                }
                window.setOverlay(drawPanel);
                for (int i = 0; i < frames + 2; ++i) {
                    const double ms = frameMs(window, demo, composition, moment);
                    if (i >= 2)
                        edit.push_back(ms);
                }
            }
            const double ratio = median(edit) / median(plain);
            worst = std::max(worst, ratio);
            std::printf("%7.1f s %9.2f ms %9.2f ms %8.2f\n", moment, median(plain), median(edit), ratio);
        }
        std::printf("edit mode with the panel beside plain --window: worst ratio %.2f (goal <= 1.10)\n", worst);
        window.setOverlay(nullptr);
    }
    return 0;
}
