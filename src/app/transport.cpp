/*
 * Keeps one playhead over a player that may be running or held. While paused, pausedAt is the time
 * that counts; otherwise the player's clock is. Jumps by beat or section all end in seek, which
 * limits the target and updates both. The loop marks live here and are handed to the player again
 * whenever they, the loop switch or the player change.
 */
#include "transport.h"

#include "musical_grid.h"
#include "player.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double BEAT_SECONDS = 60.0 / MusicalGrid::BPM;
constexpr double PAGE_SECONDS = 8.0 * MusicalGrid::BEATS_PER_BAR * BEAT_SECONDS; // 8 bars
// sectionAt returns a reference, so its answer for no section must outlive the call.
const std::string _none;
} // namespace

Transport::Transport(Player& player) : player(&player) {}

void Transport::setPlayer(Player& fresh) {
    player = &fresh;
    // The fresh player has not been given the loop yet. Its position is set only when paused; a
    // playing one keeps its own.
    applyLoop();
    if (paused) {
        player->pause();
        player->setTime(static_cast<float>(pausedAt));
    }
}

// Time order matters: nextSection takes the first later match, while previousSection and sectionAt
// keep the last earlier one.
void Transport::setSections(std::vector<Section> sorted) { sections = std::move(sorted); }

float Transport::getLength() const {
    return static_cast<float>(player->getSampleCount()) / static_cast<float>(player->getSampleRate());
}

void Transport::update() {
    // The device stops itself when the music runs out; edit mode holds the last picture there.
    if (!paused && !player->isPlaying()) {
        paused = true;
        pausedAt = getLength();
    }
}

float Transport::getTime() const { return paused ? static_cast<float>(pausedAt) : player->getTime(); }

void Transport::togglePause() {
    if (paused) {
        // Also true after a paused seek to the very end, so resuming there starts from 0 as well.
        if (pausedAt >= getLength()) {
            pausedAt = 0.0; // played to the end: start again
        }
        // From the very time the picture held, whatever the device had already been handed.
        player->setTime(static_cast<float>(pausedAt));
        player->play();
        paused = false;
    } else {
        pausedAt = player->getTime();
        player->pause();
        paused = true;
    }
}

void Transport::seek(double seconds) {
    // NaN and both infinities become 0. In music of 180 seconds, -5 gives 0 and 200 gives 180.
    const double at = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, static_cast<double>(getLength()));
    player->setTime(static_cast<float>(at));
    if (paused) {
        pausedAt = at;
    }
}

void Transport::seekBeats(int beats) { seek(getTime() + beats * BEAT_SECONDS); }

void Transport::nextSection() {
    const double now = getTime();
    for (const Section& s : sections) {
        // The margin absorbs float rounding: after a seek to 10.7 the time can read 10.6999998,
        // and without it the same section would be found again.
        if (s.seconds > now + 1e-3) {
            seek(s.seconds);
            return;
        }
    }
    if (sections.empty()) {
        seek(now + PAGE_SECONDS);
    }
}

void Transport::previousSection() {
    const double now = getTime();
    if (sections.empty()) {
        seek(now - PAGE_SECONDS);
        return;
    }
    // Within a beat of a section's start counts as standing at it, so repeated presses walk back.
    double target = 0.0;
    // With starts at 0, 10 and 20, a playhead at exactly 20 goes to 10. If no start is early
    // enough, the target stays 0.
    for (const Section& s : sections) {
        if (s.seconds < now - BEAT_SECONDS) {
            target = s.seconds;
        }
    }
    seek(target);
}

void Transport::setLoopStart() {
    loopStart = getTime();
    applyLoop();
}

void Transport::setLoopEnd() {
    loopEnd = getTime();
    applyLoop();
}

void Transport::toggleLoop() {
    // Only switching on needs valid marks; switching off is always possible.
    if (!looping && !(loopEnd > loopStart)) {
        return;
    }
    looping = !looping;
    applyLoop();
}

// Marks out of order clear the player's loop but leave looping set. With a loop from 10 to 20,
// moving the start to 25 clears it, and moving the end to 30 then loops 25 to 30.
void Transport::applyLoop() {
    if (looping && loopEnd > loopStart) {
        player->setLoop(static_cast<float>(loopStart), static_cast<float>(loopEnd));
    } else {
        player->clearLoop();
    }
}

const std::string& Transport::sectionAt(double seconds) const {
    const std::string* name = &_none;
    for (const Section& s : sections) {
        // The small margin lets a rounded 10.6999998 still count as inside a section starting at
        // 10.7.
        if (s.seconds <= seconds + 1e-6) {
            name = &s.name;
        }
    }
    return *name;
}
