#include "music_load.h"

#include "block_spectrum.h"
#include "file_reader.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

namespace {
// An hour of stereo at 48 kHz is about 60 MiB of Ogg Vorbis even at its highest quality; the limit
// leaves room for more channels and rates while keeping a wrong file from filling the memory.
constexpr size_t MAX_MUSIC_BYTES = 256 * MIB;

// Sample frames a slice decodes between two looks at the clock: about 2 ms of work.
constexpr size_t SLICE_FRAMES = 4096;
} // namespace

struct MusicLoad::Slices {
    bool started = false;
    std::string text; // the file's bytes, which the decoder reads
    std::unique_ptr<MusicDecodeSteps> decode;
};

MusicLoad::MusicLoad(std::string fileName) : fileName(std::move(fileName)) {
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        slices = std::make_unique<Slices>();
    }
}

MusicLoad::~MusicLoad() {
    if (worker.joinable()) {
        worker.join();
    }
}

float MusicLoad::getProgress() const {
    const uint64_t total = framesAnnounced.load();
    if (total == 0) {
        return 0.0f;
    }
    return std::min(1.0f, static_cast<float>(framesDone.load()) / static_cast<float>(total));
}

bool MusicLoad::waitFor(int milliseconds) {
    if (slices) {
        return runSlice(milliseconds);
    }
    std::unique_lock<std::mutex> hold(lock);
    return finished.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return done; });
}

void MusicLoad::wait() {
    while (slices && !runSlice(1000)) {
    }
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [this] { return done; });
}

DecodedMusic MusicLoad::takeMusic() {
    DecodedMusic taken = std::move(music);
    music = DecodedMusic{};
    return taken;
}

void MusicLoad::run() {
    // Nothing here may end the process or print: the main thread reports what went wrong.
    std::string failure;
    DecodedMusic decoded;
    std::vector<PartLevels> parts;
    try {
        // The decoder trusts what it reads and some damaged files make it fault, so the bytes are
        // read once, checked page by page, and only then decoded from memory.
        std::string text;
        if (readWholeFile(fileName, text, failure, MAX_MUSIC_BYTES)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
            framesAnnounced = announcedFrames(bytes, text.size());
            std::mutex partsLock;
            DecodeOptions options;
            options.threads = std::max(1u, std::thread::hardware_concurrency());
            options.partAlign = BlockSpectrum::FRAMES;
            options.framesDone = &framesDone;
            options.onPart = [&](const int16_t* samples, size_t first, size_t end, int channels) {
                // Parts begin on block edges, so every whole block lies inside one part.
                PartLevels levels{first / BlockSpectrum::FRAMES, {}, {}};
                BlockSpectrum spectrum;
                for (size_t at = first; at + BlockSpectrum::FRAMES <= end; at += BlockSpectrum::FRAMES) {
                    float low = 0.0f;
                    float high = 0.0f;
                    spectrum.levels(samples + (at - first) * channels, channels, low, high);
                    levels.bass.push_back(low);
                    levels.treble.push_back(high);
                }
                std::lock_guard<std::mutex> hold(partsLock);
                parts.push_back(std::move(levels));
            };
            failure = decodeMusic(bytes, text.size(), decoded, options);
        }
    } catch (const std::bad_alloc&) {
        decoded = DecodedMusic{};
        failure = "out of memory";
    }
    finish(std::move(failure), std::move(decoded), parts);
}

bool MusicLoad::runSlice(int milliseconds) {
    if (done) {
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::string failure;
    try {
        if (!slices->started) {
            slices->started = true;
            if (!readWholeFile(fileName, slices->text, failure, MAX_MUSIC_BYTES)) {
                finish(failure, DecodedMusic{}, {});
                return true;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(slices->text.data());
            framesAnnounced = announcedFrames(bytes, slices->text.size());
            DecodeOptions options;
            options.framesDone = &framesDone;
            slices->decode = std::make_unique<MusicDecodeSteps>(bytes, slices->text.size(), options);
        }
        bool over = false;
        while (!over && std::chrono::steady_clock::now() < until) {
            over = slices->decode->decode(SLICE_FRAMES);
        }
        if (!over) {
            return false;
        }
        failure = slices->decode->getProblem();
        DecodedMusic decoded = slices->decode->takeMusic();
        slices->decode.reset();
        slices->text = std::string();
        finish(failure, std::move(decoded), {});
    } catch (const std::bad_alloc&) {
        slices->decode.reset();
        finish("out of memory", DecodedMusic{}, {});
    }
    return true;
}

void MusicLoad::finish(std::string failure, DecodedMusic decoded, const std::vector<PartLevels>& parts) {
    std::vector<float> low;
    std::vector<float> high;
    Waveform summary;
    if (failure.empty()) {
        // Later reports win: after a fallback to one decode the whole music is told again.
        const size_t blocks = static_cast<size_t>(decoded.frames) / BlockSpectrum::FRAMES;
        low.assign(blocks, 0.0f);
        high.assign(blocks, 0.0f);
        std::vector<bool> known(blocks, false);
        for (const PartLevels& part : parts) {
            for (size_t i = 0; i < part.bass.size() && part.firstBlock + i < blocks; ++i) {
                low[part.firstBlock + i] = part.bass[i];
                high[part.firstBlock + i] = part.treble[i];
                known[part.firstBlock + i] = true;
            }
        }
        BlockSpectrum spectrum;
        for (size_t j = 0; j < blocks; ++j) {
            if (!known[j]) {
                spectrum.levels(decoded.samples.data() + j * BlockSpectrum::FRAMES * decoded.channels,
                                decoded.channels, low[j], high[j]);
            }
        }
        try {
            summary = Waveform(decoded.samples.data(), decoded.frames, decoded.channels, low, high);
        } catch (const std::bad_alloc&) {
            // The music plays all the same; only the editor's picture of it is missing.
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        problem = failure;
        music = std::move(decoded);
        bass = std::move(low);
        treble = std::move(high);
        waveform = std::move(summary);
        done = true;
    }
    finished.notify_all();
}
