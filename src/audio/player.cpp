#include "player.h"

#include "debug.h"
#include "file_reader.h"
#include "music_decoder.h"
#include "refusal.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <kiss_fft.h>
#include <memory>
#include <vector>

namespace {
// An hour of stereo at 48 kHz is about 60 MiB of Ogg Vorbis even at its highest quality; the limit
// leaves room for more channels and rates while keeping a wrong file from filling the memory.
constexpr size_t MAX_MUSIC_BYTES = 256 * MIB;

std::string megabytes(const char* label, long long bytes) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%fMB", label,
                  static_cast<double>(static_cast<float>(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f)));
    return line;
}
} // namespace

Player::Player(const std::string& fileName, const Progress& progress, Device device)
    : channels(0), sampleFrameBytes(0), sampleRate(0), samples(nullptr), readPos(nullptr), sampleCount(0),
      bytesLeft(0), tickSource(SDL_GetTicks), clock(packClock(0, tickSource())), fftBass(nullptr), fftTreble(nullptr) {
    if (progress) {
        progress(0.1f);
    }
    const int16_t* decoded = loadVorbisFile(fileName, progress, device);
    computeFft(decoded, progress);
    if constexpr (g_diagnostic) {
        msg(megabytes("Music: ", static_cast<long long>(sampleFrameBytes) * sampleCount));
        msg(megabytes("FFT: ", static_cast<long long>(sampleCount / BLOCK_FRAMES) * 8));
    }
}

Player::~Player() {
    // Closing first joins the audio thread, so no callback can read the buffers freed below.
    closeDevice();
    std::free(samples);
    delete[] fftBass;
    delete[] fftTreble;
}

int16_t* Player::loadVorbisFile(const std::string& fileName, const Progress& progress, Device device) {
    // The decoder trusts what it reads and some damaged files make it fault, so the bytes are read
    // once, checked page by page, and only then decoded from memory.
    std::string text;
    std::string problem;
    DecodedMusic music;
    if (readWholeFile(fileName, text, problem, MAX_MUSIC_BYTES)) {
        problem = decodeMusic(reinterpret_cast<const uint8_t*>(text.data()), text.size(), music);
    }
    if (!problem.empty()) {
        refuseFile(fileName, problem, "Failed to load music " + fileName);
    }
    channels = music.channels;
    sampleRate = music.rate;
    sampleCount = music.frames;
    int16_t* decoded = music.samples;
    if (progress) {
        progress(0.4f);
    }

    if (device == Device::Open) {
        openDevice();
    }

    // The device opens paused, so the callback cannot see these before play().
    sampleFrameBytes = channels * 2;
    bytesLeft = sampleCount * sampleFrameBytes;
    samples = decoded;
    readPos = reinterpret_cast<uint8_t*>(samples);
    if (progress) {
        progress(0.5f);
    }
    return samples;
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
                     "SDL_AUDIODRIVER (SDL_AUDIODRIVER=dummy plays silently), or render with velkra-capture\n",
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

void Player::computeFft(const int16_t* decoded, const Progress& progress) {
    const int n = sampleCount / BLOCK_FRAMES;
    fftBass = new float[n]();
    fftTreble = new float[n]();
    kiss_fft_cfg config = kiss_fft_alloc(BLOCK_FRAMES, 0, nullptr, nullptr);
    std::unique_ptr<kiss_fft_cpx[]> in(new kiss_fft_cpx[BLOCK_FRAMES]);
    std::unique_ptr<kiss_fft_cpx[]> out(new kiss_fft_cpx[BLOCK_FRAMES]);
    for (int j = 0; j < n; ++j) {
        const int16_t* block = decoded + static_cast<size_t>(j) * BLOCK_FRAMES * channels;
        for (int i = 0; i < BLOCK_FRAMES; ++i) {
            // Only the first channel counts; 32766 keeps the levels the shaders were tuned for.
            const float x = static_cast<float>(block[static_cast<size_t>(i) * channels]) / 32766.0f;
            in[i].r = x;
            in[i].i = x;
        }
        kiss_fft(config, in.get(), out.get());
        float bass = 0.0f;
        for (int k = 0; k < 256; ++k) {
            bass += out[k].r;
        }
        fftBass[j] = bass * 0.00390625f;
        float treble = 0.0f;
        for (int k = 256; k < BLOCK_FRAMES; ++k) {
            treble += out[k].r;
        }
        fftTreble[j] = treble / 1792.0f;
        // A progress step may be a buffer swap (the loading bar), hence only once per hundred blocks.
        if (progress && j % 100 == 0) {
            progress(0.5f + 0.5f * (static_cast<float>(j) / static_cast<float>(n)));
        }
    }
    kiss_fft_free(config);
}

float Player::levelAt(const float* table, int frame) const {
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
            const int untilEnd = loopEndByte - static_cast<int>(readPos - reinterpret_cast<uint8_t*>(samples));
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
    readPos = reinterpret_cast<uint8_t*>(samples) + offset;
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
    const float elapsed = std::min(static_cast<float>(elapsedMs) / 1000.0f, static_cast<float>(DEVICE_FRAMES) / rate);
    return static_cast<float>(position) / rate + elapsed;
}

int Player::frameOffset(float seconds) const {
    const int total = sampleFrameBytes * sampleCount;
    const float frames = static_cast<float>(sampleRate) * seconds;
    // Compared as float first: truncating a huge or NaN value to int would be undefined.
    if (frames >= static_cast<float>(sampleCount)) {
        return total;
    }
    if (frames > 0.0f) {
        return std::min(sampleFrameBytes * static_cast<int>(frames), total);
    }
    return 0;
}

void Player::setTime(float seconds) {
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
