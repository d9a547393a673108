#include "player.h"

#include "block_spectrum.h"
#include "debug.h"
#include "music_load.h"
#include "refusal.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
[[maybe_unused]] std::string megabytes(const char* label, long long bytes) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%fMB", label,
                  static_cast<double>(static_cast<float>(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f)));
    return line;
}
} // namespace

Player::Player(const std::string& fileName, Device device)
    : Player(*std::make_unique<MusicLoad>(fileName), device) {}

Player::Player(MusicLoad& load, Device device)
    : channels(0), sampleFrameBytes(0), sampleRate(0), readPos(nullptr), sampleCount(0), bytesLeft(0),
      tickSource(SDL_GetTicks), clock(packClock(0, tickSource())) {
    static_assert(BLOCK_FRAMES == BlockSpectrum::FRAMES, "the load analyses blocks of the player's size");
    load.wait();
    if (!load.getProblem().empty()) {
        refuseFile(load.getFileName(), load.getProblem(), "Failed to load music " + load.getFileName());
    }
    DecodedMusic music = load.takeMusic();
    channels = music.channels;
    sampleRate = music.rate;
    sampleCount = music.frames;
    samples = std::move(music.samples);
    const int n = sampleCount / BLOCK_FRAMES;
    fftBass.assign(load.getBass().begin(), load.getBass().begin() + n);
    fftTreble.assign(load.getTreble().begin(), load.getTreble().begin() + n);
    waveform = load.takeWaveform();
    if (device == Device::Open) {
        openDevice();
    }
    // The device opens paused, so the callback cannot see these before play().
    sampleFrameBytes = channels * 2;
    bytesLeft = sampleCount * sampleFrameBytes;
    readPos = reinterpret_cast<uint8_t*>(samples.data());
    if constexpr (g_diagnostic) {
        msg(megabytes("Music: ", static_cast<long long>(sampleFrameBytes) * sampleCount));
        msg(megabytes("FFT: ", static_cast<long long>(sampleCount / BLOCK_FRAMES) * 8));
    }
}

Player::~Player() {
    // Closing first joins the audio thread, so no callback can read the buffers the members free.
    closeDevice();
}

void Player::openDevice() {
    // No obtained spec: SDL then converts to whatever the hardware wants, and the callback always
    // sees the file's own rate, channel count and 16-bit samples.
    SDL_AudioSpec desired;
    SDL_zero(desired);
    desired.freq = sampleRate;
    desired.format = AUDIO_S16LSB;
    desired.channels = static_cast<Uint8>(channels);
    desired.samples = DEVICE_FRAMES;
    desired.callback = playerCallback;
    desired.userdata = this;
    if (SDL_OpenAudio(&desired, nullptr) < 0) {
        // The system's message stays as it is on standard output; this says what to do about it.
        std::fprintf(stderr,
                     "hint: no audio device could be opened (%s); pick another SDL driver with "
                     "SDL_AUDIODRIVER (SDL_AUDIODRIVER=dummy plays silently), or render with "
                     "velkra-capture\n",
                     SDL_GetError());
        die("Failed to get required audio format!");
    }
    deviceOpen = true;
}

void Player::closeDevice() {
    if (deviceOpen) {
        SDL_CloseAudio();
        deviceOpen = false;
    }
}

float Player::levelAt(const std::vector<float>& table, int frame) const {
    const int n = sampleCount / BLOCK_FRAMES;
    if (n == 0) {
        return 0.0f;
    }
    // Once everything went to the device playPos equals sampleCount, which may lie past the last
    // whole block (or in a trailing partial one): that moment keeps the last block's level.
    const int block = std::clamp(frame / BLOCK_FRAMES, 0, n - 1);
    return table[block];
}

void Player::playerCallback(void* userdata, uint8_t* stream, int len) {
    static_cast<Player*>(userdata)->fill(stream, len);
}

void Player::fill(uint8_t* stream, int len) {
    std::memset(stream, 0, static_cast<size_t>(len));
    if (bytesLeft <= 0) {
        // The previous callback handed out the last bytes; this buffer stays silent.
        SDL_PauseAudio(1);
        return;
    }
    int written = 0;
    while (written < len && bytesLeft > 0) {
        int n = std::min(len - written, bytesLeft);
        if (loopEndByte > loopStartByte) {
            const int played = static_cast<int>(readPos - reinterpret_cast<uint8_t*>(samples.data()));
            const int untilEnd = loopEndByte - played;
            if (untilEnd <= 0) {
                jumpTo(loopStartByte);
                continue;
            }
            n = std::min(n, untilEnd);
        }
        copyOut(stream + written, n);
        written += n;
    }
    clock = packClock(sampleCount - bytesLeft / sampleFrameBytes, tickSource());
}

void Player::copyOut(uint8_t* out, int n) {
    std::memcpy(out, readPos, static_cast<size_t>(n));
    readPos += n;
    bytesLeft -= n;
    if (fadeBytesLeft <= 0) {
        return;
    }
    // The first samples after a jump fade in while the samples that would have followed fade out,
    // so that the cut makes no click.
    auto* now = reinterpret_cast<int16_t*>(out);
    const auto* before = reinterpret_cast<const int16_t*>(fadeFrom);
    const int count = std::min(n, fadeBytesLeft) / 2;
    const int fadeSamples = FADE_FRAMES * channels;
    for (int i = 0; i < count; ++i) {
        const int done = fadeSamples - fadeBytesLeft / 2 + i;
        const float a = static_cast<float>(done) / static_cast<float>(fadeSamples);
        const float old = fadeFrom != nullptr ? static_cast<float>(before[i]) : 0.0f;
        now[i] = static_cast<int16_t>(std::lround(old * (1.0f - a) + static_cast<float>(now[i]) * a));
    }
    if (fadeFrom != nullptr) {
        fadeFrom += count * 2;
    }
    fadeBytesLeft -= count * 2;
}

void Player::jumpTo(int offset) {
    // Only a jump while the music plays is heard; a fade from the end of the data fades from silence.
    if (SDL_GetAudioStatus() == SDL_AUDIO_PLAYING && sampleFrameBytes > 0) {
        const int fadeBytes = FADE_FRAMES * sampleFrameBytes;
        fadeFrom = bytesLeft >= fadeBytes ? readPos : nullptr;
        fadeBytesLeft = fadeBytes;
    }
    const int total = sampleFrameBytes * sampleCount;
    bytesLeft = total - offset;
    readPos = reinterpret_cast<uint8_t*>(samples.data()) + offset;
    if (fadeBytesLeft > bytesLeft) {
        fadeBytesLeft = bytesLeft - bytesLeft % 2;
    }
}

uint64_t Player::packClock(int32_t position, uint32_t ticks) {
    return static_cast<uint64_t>(static_cast<uint32_t>(position)) << 32 | ticks;
}

void Player::play() { SDL_PauseAudio(0); }

void Player::pause() { SDL_PauseAudio(1); }

void Player::toggle() { SDL_PauseAudio(SDL_GetAudioStatus() == SDL_AUDIO_PLAYING ? 1 : 0); }

bool Player::isPlaying() const { return SDL_GetAudioStatus() == SDL_AUDIO_PLAYING; }

int32_t Player::getPosition() const { return static_cast<int32_t>(clock.load() >> 32); }

float Player::getTime() const {
    // Position and tick come from one atomic: read apart, a callback between the two reads could
    // pair a new position with an old tick, and the time would run ahead and then back.
    const uint64_t now = clock.load();
    const auto position = static_cast<int32_t>(now >> 32);
    const auto ticks = static_cast<uint32_t>(now);
    // Unsigned subtraction: a wrap of the tick counter still gives the right difference.
    const uint32_t elapsedMs = tickSource() - ticks;
    const float rate = static_cast<float>(sampleRate);
    // The position counts frames handed out, not heard; the clock part fills the gap between
    // callbacks and stops at one buffer so the time never runs ahead of the next callback.
    const float elapsed =
        std::min(static_cast<float>(elapsedMs) / 1000.0f, static_cast<float>(DEVICE_FRAMES) / rate);
    return static_cast<float>(position) / rate + elapsed;
}

int Player::frameOffset(double seconds) const {
    const int total = sampleFrameBytes * sampleCount;
    // Compared as double first: converting a huge or NaN value to int would be undefined.
    if (!(seconds > 0.0)) {
        return 0;
    }
    const double rate = static_cast<double>(sampleRate);
    if (seconds * rate >= static_cast<double>(sampleCount)) {
        return total;
    }
    // Rounded up, not truncated: a frame before the time would play, and show, the row before. The
    // product may round either way; fma gives the sign of seconds x rate - frame exactly, so the
    // frame is the first one at or after the time. Right after the seek the clock, frame / rate in
    // single precision, is then never below a time that single precision holds, such as a row's start.
    auto frame = static_cast<int>(std::ceil(seconds * rate));
    while (frame < sampleCount && std::fma(seconds, rate, -static_cast<double>(frame)) > 0.0) {
        ++frame;
    }
    while (frame > 0 && std::fma(seconds, rate, -static_cast<double>(frame - 1)) <= 0.0) {
        --frame;
    }
    return std::min(sampleFrameBytes * frame, total);
}

void Player::setTime(double seconds) {
    const int offset = frameOffset(seconds);
    // The callback must never see the new length with the old position or the other way round.
    SDL_LockAudio();
    jumpTo(offset);
    // The clock starts over at the new position, so the picture follows the seek at once.
    clock = packClock(sampleFrameBytes > 0 ? offset / sampleFrameBytes : 0, tickSource());
    SDL_UnlockAudio();
}

void Player::setLoop(float start, float end) {
    const int startByte = frameOffset(start);
    const int endByte = frameOffset(end);
    SDL_LockAudio();
    loopStartByte = startByte;
    loopEndByte = endByte;
    SDL_UnlockAudio();
}

void Player::setTickSource(TickSource source) {
    SDL_LockAudio();
    tickSource = source;
    clock = packClock(getPosition(), tickSource());
    SDL_UnlockAudio();
}

void Player::clearLoop() { setLoop(0.0f, 0.0f); }

float Player::getFftBass() const { return getFftBassAt(getPosition()); }

float Player::getFftTreble() const { return getFftTrebleAt(getPosition()); }
