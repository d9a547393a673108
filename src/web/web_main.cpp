// The page's program: the demo of the native player, built from the same layers, driven by the
// browser's animation frames instead of a blocking loop. It has no threads: the music decodes a
// slice per frame behind the loading bar, and the cloud worker computes in place. The picture
// follows the time the page's audio context says is heard. Failures (no WebGL 2, a data file the
// page could not fetch, music that does not decode, a shader that does not build) end the frames
// and are shown on the page. Edit mode, capture and live reload are not part of it.
// Arguments, from the page's address: --start POSITION plays from there, --at POSITION shows that
// moment's frame still, without sound.
#include "composition.h"
#include "debug.h"
#include "demo.h"
#include "display_host_web.h"
#include "frame_grid.h"
#include "loading_bar.h"
#include "music_load.h"
#include "music_position.h"
#include "noise.h"
#include "page_bridge.h"
#include "window.h"

#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Decoding done per animation frame: the bar moves at about 20 steps a second, and a frame of the
// page's own drawing fits beside it.
constexpr int SLICE_MS = 40;

enum class Stage { Loading, Playing, Over };

struct Page {
    bool still = false; // --at: one frame, no sound
    double start = 0.0;
    Stage stage = Stage::Loading;
    float length = 0.0f; // the music's seconds, once decoded
    // Made in this order and let go in reverse: the composition empties the scene list before the
    // Demo goes, the Demo before the window.
    std::unique_ptr<MusicLoad> load;
    std::unique_ptr<Window> window;
    std::unique_ptr<LoadingBar> bar;
    std::unique_ptr<Demo> demo;
    std::unique_ptr<Composition> composition;
    std::vector<std::string> warnings; // said while the shaders were built, told once the music is in
};

Page* g_page = nullptr;

void fail(const FatalError& failure) {
    std::cerr << failure.message << std::endl;
    if (!failure.detail.empty()) {
        std::cerr << failure.detail << std::flush;
    }
    pageFailed(failure.message, failure.detail);
    emscripten_cancel_main_loop();
    g_page->stage = Stage::Over;
}

void startPicture(Page& page) {
    const DecodedMusic& music = page.load->getMusic();
    if (page.load->getProblem().empty() && !page.still) {
        pageSetMusic(music.samples.data(), music.frames, music.channels, music.rate);
    }
    // A refused file ends here through die, as in the native player.
    page.demo->startMusic(0.0f, Player::Device::Closed);
    page.bar->setState(1.0f);
    page.bar.reset();
    page.load.reset();
    const Player& player = page.demo->getPlayer();
    page.length = static_cast<float>(player.getSampleCount()) / static_cast<float>(player.getSampleRate());
    for (const std::string& line : page.warnings) {
        std::cerr << line << '\n';
    }
    std::cerr << std::flush;
    if (page.still) {
        page.demo->updateAt(static_cast<float>(page.start));
        // The noise that frame has in a whole render, so that the still is velkra-capture --at's
        // picture: one block when the composition was built, one per frame since.
        g_seed = noiseSeedAfter(static_cast<uint64_t>(firstWholeFrame(page.start, g_wholeFrameRate)) + 1);
        page.composition->render();
        pageStill(page.start);
        emscripten_cancel_main_loop();
        page.stage = Stage::Over;
        return;
    }
    page.stage = Stage::Playing;
    pageReady(page.start);
}

void frame() {
    Page& page = *g_page;
    DieThrows throws;
    try {
        if (page.stage == Stage::Loading) {
            const bool done = page.load->waitFor(SLICE_MS);
            const float progress = 0.1f + 0.9f * page.load->getProgress();
            page.bar->setState(progress);
            pageShowProgress(progress);
            if (done) {
                startPicture(page);
            }
            return;
        }
        if (page.stage != Stage::Playing || pageEnded()) {
            return; // the last frame stays on the canvas until the viewer plays again
        }
        const double heard = pageHeardTime();
        // Until the viewer starts the sound, the first moment stands still.
        const double time = heard < 0.0 ? page.start : heard;
        page.demo->updateAt(static_cast<float>(std::min<double>(time, page.length)));
        page.composition->render();
    } catch (const FatalError& failure) {
        fail(failure);
    }
}

bool readArguments(int argc, char** argv, Page& page, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if ((name != "--start" && name != "--at") || i + 1 >= argc) {
            error = "unknown argument " + name;
            return false;
        }
        const std::string value = argv[++i];
        std::string problem;
        if (!parseMusicPosition(value, page.start, problem) || page.start < 0.0) {
            error = (name == "--at" ? "?at=" : "?start=") + value + ": " +
                    (problem.empty() ? "a position before the start" : problem);
            return false;
        }
        page.still = name == "--at";
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    static Page page;
    g_page = &page;
    std::string error;
    if (!readArguments(argc, argv, page, error)) {
        fail(FatalError(error));
        return 1;
    }
    DisplayHostWeb::setKeepPicture(page.still);
    DieThrows throws;
    try {
        // The page's script put the data files here before the program started.
        page.load = std::make_unique<MusicLoad>("music.ogg");
        page.window = std::make_unique<Window>(DisplayBackend::OnScreen);
        page.bar = std::make_unique<LoadingBar>(*page.window);
        page.demo = std::make_unique<Demo>(*page.window, *page.load);
        page.demo->holdWarnings(&page.warnings);
        page.composition = std::make_unique<Composition>(*page.window, *page.demo);
        page.demo->holdWarnings(nullptr);
    } catch (const FatalError& failure) {
        fail(failure);
        return 1;
    }
    // The browser's animation frames from here on; main returns and the program stays.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
