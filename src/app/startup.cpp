#include "startup.h"

#include "composition.h"
#include "debug.h"
#include "demo.h"
#include "loading_bar.h"
#include "music_load.h"
#include "refusal.h"
#include "track_drift.h"
#include "window.h"

#include <iostream>

namespace {

// Redraws the bar while the load's worker threads decode, from 0.1 on; a drawing is a buffer swap,
// so only a visible step is drawn.
void waitShowingProgress(MusicLoad& load, LoadingBar& bar) {
    float shown = 0.1f;
    bar.setState(shown);
    while (!load.waitFor(10)) {
        const float now = 0.1f + 0.9f * load.getProgress();
        if (now >= shown + 0.01f) {
            shown = now;
            bar.setState(shown);
        }
    }
}

} // namespace

Startup::Startup(const StartupSettings& settings) : load(std::make_unique<MusicLoad>("music.ogg")) {
    if (settings.beforeDisplay) {
        settings.beforeDisplay();
    }
    ownWindow = std::make_unique<Window>(settings.backend, settings.windowWidth, settings.windowHeight);
    window = ownWindow.get();
    start(settings);
}

Startup::Startup(Window& window, const StartupSettings& settings)
    : load(std::make_unique<MusicLoad>("music.ogg")), window(&window) {
    start(settings);
}

Startup::~Startup() = default;

void Startup::start(const StartupSettings& settings) {
    if (settings.windowOpened) {
        settings.windowOpened(*window);
    }
    auto bar = std::make_unique<LoadingBar>(*window);
    demo = std::make_unique<Demo>(*window, *load);
    // The shaders are built while the music loads, but a music file that fails is told first: what
    // the build would report waits until the music is in.
    std::vector<std::string> warnings;
    std::unique_ptr<FatalError> held;
    {
        // Both kinds of message go to the list until the composition is built, on every way out.
        struct Holding {
            Demo& demo;
            Holding(Demo& d, std::vector<std::string>& list) : demo(d) {
                demo.holdWarnings(&list);
                holdRefusals(&list);
            }
            ~Holding() {
                demo.holdWarnings(nullptr);
                holdRefusals(nullptr);
            }
        } holding(*demo, warnings);
        DieThrows hold;
        try {
            composition = std::make_unique<Composition>(*window, *demo);
        } catch (const FatalError& failure) {
            held = std::make_unique<FatalError>(failure);
        }
    }
    waitShowingProgress(*load, *bar);
    demo->startMusic(settings.start, settings.device);
    bar->setState(1.0f);
    bar.reset();
    load.reset();
    if (settings.musicReady) {
        settings.musicReady(demo->getPlayer());
    }
    for (const std::string& line : warnings) {
        std::cerr << line << '\n';
    }
    std::cerr << std::flush;
    if (held) {
        die(held->message, held->detail);
    }
    for (const std::string& warning : scriptDriftWarnings(".")) {
        std::cerr << warning << std::endl;
    }
}
