// The player's audio callback against the main thread, for ThreadSanitizer (built only with
// -DVELKRA_SANITIZE_THREAD=ON): SDL's dummy driver runs the callback at the music's pace while the
// main thread reads the clock, the levels and the pause flag without a break, seeks, restarts the
// music after each end, and destroys the player while the callback is running. The sanitizer's
// report is the result; the program itself fails on a broken clock or level, and when the callback
// hardly ran (the music must have run out at least twice), as then there was nothing to race with.
// Usage: player_tsan_stress [seconds]  (default 5)
#include "music_fixture.h"
#include "player.h"

#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Readers and seeks beside the callback until the deadline; false when a value is out of range.
bool stress(const std::string& ogg, double seconds, int& ends, int& callbacks) {
    Player player(ogg);
    const int rate = player.getSampleRate();
    const float end = static_cast<float>(player.getSampleCount() + Player::DEVICE_FRAMES) / static_cast<float>(rate);
    player.play();
    const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned seed = 12345;
    int32_t seen = player.getPosition();
    while (std::chrono::steady_clock::now() < stop) {
        for (int i = 0; i < 200; ++i) {
            const float t = player.getTime();
            const float bass = player.getFftBass();
            const float treble = player.getFftTreble();
            if (!(t >= 0.0f && t <= end) || !std::isfinite(bass) || !std::isfinite(treble)) {
                std::fprintf(stderr, "out of range: time %g (end %g), bass %g, treble %g\n", t, end, bass, treble);
                return false;
            }
        }
        // Only a callback moves the position between the seeks below.
        if (player.getPosition() != seen) {
            ++callbacks;
        }
        seed = seed * 1103515245u + 12345u;
        // A seek now and then; between seeks the music runs out (the callback pauses the device)
        // and starts again from the beginning.
        if (seed % 256 == 0) {
            player.setTime(static_cast<float>(seed % 500) / 1000.0f);
        }
        if (!player.isPlaying()) {
            // Paused with everything handed out: the callback found the end.
            ends += player.getPosition() == player.getSampleCount();
            player.setTime(0.0f);
            player.play();
        }
        seen = player.getPosition();
        SDL_Delay(1);
    }
    // The destructor closes the device while the callback is still being called.
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    TempDir dir;
    // Half a second of stereo: short enough to run out many times.
    const std::string ogg = makeOgg(dir, "music", 48000, 2, 24000, {"sine", "300", "sine", "500"});
    if (ogg.empty()) {
        return 1;
    }

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    int ends = 0;
    int callbacks = 0;
    // Two players one after the other: the second device opens after the first one's thread ended.
    bool ok = stress(ogg, seconds / 2, ends, callbacks) && stress(ogg, seconds / 2, ends, callbacks);
    SDL_Quit();
    if (callbacks == 0 || ends < 2) {
        std::fprintf(stderr, "the callback hardly ran: nothing was raced\n");
        ok = false;
    }
    std::printf("player_tsan_stress: %s, %d callbacks seen, the music ran out %d times\n", ok ? "fine" : "FAILED",
                callbacks, ends);
    return ok ? 0 : 1;
}
