#include "transport.h"

#include "music_position.h"
#include "musical_grid.h"
#include "player.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr long PAGE_ROWS = 8L * MusicalGrid::ROWS_PER_BAR; // 8 bars
const std::string _none;
} // namespace

Transport::Transport(Player& player) : player(&player) {}

void Transport::setPlayer(Player& fresh) {
    player = &fresh;
    applyLoop();
    if (paused) {
        player->pause();
        player->setTime(pausedAt);
    }
}

void Transport::setSections(std::vector<Section> sorted) {
    // A section's time comes from its row (row / ROW_RATE, possibly a hair either side of the row's
    // start); the nearest row gets it back, and every page seek then lands on that row's start.
    sections.clear();
    for (Section& s : sorted) {
        const double rows = s.seconds * MusicalGrid::ROW_RATE;
        const long row = std::isfinite(rows) ? std::lround(std::clamp(rows, 0.0, 2e9)) : 0;
        sections.push_back({row, std::move(s.name)});
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Mark& a, const Mark& b) { return a.row < b.row; });
}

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

double Transport::getTime() const { return paused ? pausedAt : static_cast<double>(player->getTime()); }

long Transport::getRow() const { return rowAt(getTime()); }

void Transport::togglePause() {
    if (paused) {
        if (pausedAt >= getLength()) {
            pausedAt = 0.0; // played to the end: start again
        }
        // From the very time the picture held, whatever the device had already been handed.
        player->setTime(pausedAt);
        player->play();
        paused = false;
    } else {
        pausedAt = player->getTime();
        player->pause();
        paused = true;
    }
}

void Transport::seek(double seconds) {
    const double at =
        std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, static_cast<double>(getLength()));
    player->setTime(at);
    if (paused) {
        pausedAt = at;
    }
}

void Transport::seekRow(long row) { seek(rowStart(row)); }

void Transport::seekBeats(int beats) {
    seekRow(getRow() + static_cast<long>(beats) * MusicalGrid::ROWS_PER_BEAT);
}

void Transport::stepRows(int rows) { seekRow(getRow() + rows); }

void Transport::nextSection() {
    const long now = getRow();
    for (const Mark& s : sections) {
        if (s.row > now) {
            seekRow(s.row);
            return;
        }
    }
    if (sections.empty()) {
        seekRow(now + PAGE_ROWS);
    }
}

void Transport::previousSection() {
    const long now = getRow();
    if (sections.empty()) {
        seekRow(now - PAGE_ROWS);
        return;
    }
    // Within a beat of a section's start counts as standing at it, so repeated presses walk back.
    long target = 0;
    for (const Mark& s : sections) {
        if (s.row < now - MusicalGrid::ROWS_PER_BEAT) {
            target = s.row;
        }
    }
    seekRow(target);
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
    if (!looping && !(loopEnd > loopStart)) {
        return;
    }
    looping = !looping;
    applyLoop();
}

void Transport::restoreLoop(double start, double end, bool on) {
    loopStart = std::isfinite(start) ? std::max(start, 0.0) : 0.0;
    loopEnd = std::isfinite(end) ? std::max(end, 0.0) : 0.0;
    looping = on && loopEnd > loopStart;
    applyLoop();
}

void Transport::setLoop(double startSeconds, double endSeconds) {
    restoreLoop(std::min(startSeconds, endSeconds), std::max(startSeconds, endSeconds), true);
}

void Transport::setBookmark(int slot) { putBookmark(slot, getRow()); }

void Transport::putBookmark(int slot, long row) {
    if (slot >= 1 && slot <= BOOKMARKS) {
        bookmarks[slot - 1] = row < 0 ? -1 : row;
    }
}

bool Transport::jumpToBookmark(int slot) {
    const long row = getBookmark(slot);
    if (row < 0) {
        return false;
    }
    seekRow(row);
    return true;
}

long Transport::getBookmark(int slot) const { return slot >= 1 && slot <= BOOKMARKS ? bookmarks[slot - 1] : -1; }

void Transport::applyLoop() {
    if (looping && loopEnd > loopStart) {
        player->setLoop(static_cast<float>(loopStart), static_cast<float>(loopEnd));
    } else {
        player->clearLoop();
    }
}

const std::string& Transport::sectionAt(double seconds) const {
    const long row = rowAt(seconds);
    const std::string* name = &_none;
    for (const Mark& s : sections) {
        if (s.row <= row) {
            name = &s.name;
        }
    }
    return *name;
}
