// A whole frame of edit mode with the timeline shown beside the same frame of the plain windowed
// demo, at the same moments of the demo's own music: the demo's data, a 960 x 540 window on the
// headless GL (through the scaler, as `velkra --window` draws), the music held still at each moment.
// A plain frame is the picture rendered and scaled onto the surface; an edit frame adds the panel
// with its waveform, and the picture scaled into the space above it. The edit frame is taken twice:
// with the panel's window kept as a picture between frames, as edit mode draws it ("after"), and
// drawn in full every frame ("before"). Each frame ends with glFinish, so that the software
// renderer's work is inside the figure; the three kinds are taken in turn, in blocks, so that a
// change of the machine's load reaches all of them. The figures are the median wall time of a frame,
// the ratio edit / plain beside its goal of 1.10, and the panel's own cost (edit - plain). Last, how
// often the kept picture was drawn: while the music stands still, and over frames at the moments a
// playing music would show.
//
// Usage: edit_frame_bench [FRAMES_PER_BLOCK [SECONDS...]]   (default 20 frames, at 24 s and 72 s)
#include "composition.h"
#include "demo.h"
#include "edit_bench_data.h"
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
constexpr double GOAL = 1.10;
constexpr int PLAYING_FRAMES = 60; // a second of frames at 60 a second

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

        // Every kind of frame settles over its first frames after a switch: not counted, nor are the
        // panel's pictures drawn in them.
        long stillDrawn = 0, stillReused = 0;
        auto block = [&](float moment, std::vector<double>& into) {
            ImGuiRenderer::CacheCounts was{};
            for (int i = 0; i < frames + 2; ++i) {
                if (i == 2)
                    was = overlay.getCacheCounts();
                const double ms = frameMs(window, demo, composition, moment);
                if (i >= 2)
                    into.push_back(ms);
            }
            stillDrawn += overlay.getCacheCounts().drawn - was.drawn;
            stillReused += overlay.getCacheCounts().reused - was.reused;
        };
        std::printf("a frame at 960 x 540, wall time with glFinish (median of %d blocks of %d frames each)\n",
                    BLOCKS, frames);
        std::printf("%-9s %9s %9s %9s %8s %8s %12s %12s\n", "moment", "plain", "before", "after", "before",
                    "after", "panel before", "panel after");
        double worstBefore = 0.0, worstAfter = 0.0;
        for (const float moment : moments) {
            transport.seek(moment);
            std::vector<double> plain, before, after;
            for (int b = 0; b < BLOCKS; ++b) {
                window.setOverlay(nullptr);
                window.setPictureArea(ScreenRect{});
                block(moment, plain);
                window.setOverlay(drawPanel);
                overlay.cacheWindow("");
                block(moment, before);
                overlay.cacheWindow(TimelinePanel::WINDOW_ID);
                block(moment, after);
            }
            const double p = median(plain), eb = median(before), ea = median(after);
            worstBefore = std::max(worstBefore, eb / p);
            worstAfter = std::max(worstAfter, ea / p);
            std::printf("%7.1f s %6.2f ms %6.2f ms %6.2f ms %8.2f %8.2f %9.2f ms %9.2f ms\n", moment, p, eb,
                        ea, eb / p, ea / p, eb - p, ea - p);
        }
        // bench/all.sh reads the figure after "worst ratio".
        std::printf("edit mode with the panel beside plain --window: worst ratio %.2f (goal <= %.2f): %s "
                    "(the panel drawn in full every frame: %.2f)\n",
                    worstAfter, GOAL, worstAfter <= GOAL ? "met" : "not met", worstBefore);
        std::printf("the panel's picture drawn in %ld of %ld frames with the music still\n", stillDrawn,
                    stillDrawn + stillReused);

        // The panel alone, its interface built and drawn between two glFinish calls: its own cost
        // without the picture's, whose time varies far more on a loaded machine.
        std::vector<double> aloneBefore, aloneAfter;
        auto panelAlone = [&](std::vector<double>& into) {
            for (int i = 0; i < frames + 2; ++i) {
                glFinish();
                const auto start = std::chrono::steady_clock::now();
                drawPanel(960, 540);
                glFinish();
                if (i >= 2)
                    into.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                            .count());
            }
        };
        for (int b = 0; b < BLOCKS; ++b) {
            overlay.cacheWindow("");
            panelAlone(aloneBefore);
            overlay.cacheWindow(TimelinePanel::WINDOW_ID);
            panelAlone(aloneAfter);
        }
        std::printf("the panel alone at %.1f s: %.2f ms drawn in full, %.2f ms with its picture kept\n",
                    moments.back(), median(aloneBefore), median(aloneAfter));

        // As the music plays: the playhead and the values move every frame, the panel's own
        // drawing only when the view follows the playhead onwards.
        const float start = moments.front();
        transport.seek(start);
        frameMs(window, demo, composition, start); // the view jumps to it: drawn, not counted
        const ImGuiRenderer::CacheCounts was = overlay.getCacheCounts();
        for (int i = 1; i <= PLAYING_FRAMES; ++i) {
            const float t = start + static_cast<float>(i) / 60.0f;
            transport.seek(t);
            frameMs(window, demo, composition, t);
        }
        const long playingDrawn = overlay.getCacheCounts().drawn - was.drawn;
        std::printf("the panel's picture drawn in %ld of %d frames as the music plays from %.1f s\n",
                    playingDrawn, PLAYING_FRAMES, start);
        window.setOverlay(nullptr);
    }
    return 0;
}
