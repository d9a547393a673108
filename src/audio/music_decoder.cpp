#include "music_decoder.h"

#include "ogg_check.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// libstb already carries the decoder; this file needs its declarations only.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// Vorbis and SDL order the channels of a surround stream differently. Entry i of a row is the
// Vorbis channel that goes to SDL's channel i; -1 rows are refused: Vorbis's 3 and 5 channels have a
// centre and no LFE, SDL's an LFE and no centre; and the decoder turns 5.1 streams (6 channels) into
// noise, which the encoder's own decoder does not (SDL 6 would be FL FR FC LFE BL BR, Vorbis 6 is
// FL FC FR RL RR LFE).
//   Vorbis 7: FL FC FR SL SR RC LFE     SDL 7: FL FR FC LFE BC SL SR
//   Vorbis 8: FL FC FR SL SR RL RR LFE  SDL 8: FL FR FC LFE BL BR SL SR
constexpr int NO_LAYOUT = -1;
constexpr int DEVICE_ORDER[9][8] = {
    {NO_LAYOUT},
    {0},
    {0, 1},
    {NO_LAYOUT},
    {0, 1, 2, 3},
    {NO_LAYOUT},
    {NO_LAYOUT},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
};

void toDeviceOrder(int16_t* samples, size_t frames, int channels) {
    const int* order = DEVICE_ORDER[channels];
    int16_t frame[8];
    for (size_t f = 0; f < frames; ++f) {
        int16_t* s = samples + f * channels;
        std::copy(s, s + channels, frame);
        for (int c = 0; c < channels; ++c) {
            s[c] = frame[order[c]];
        }
    }
}

std::string limitProblem(const OggVorbisStream& stream) {
    if (stream.channels == 6) {
        return "6 channels (5.1 streams do not decode correctly here)";
    }
    if (stream.channels < 1 || stream.channels > 8 || DEVICE_ORDER[stream.channels][0] == NO_LAYOUT) {
        return std::to_string(stream.channels) + " channels (the audio device has no layout for them)";
    }
    if (stream.frames == 0) {
        return "no audio";
    }
    if (stream.frames > MAX_MUSIC_SECONDS * stream.rate) {
        // Whole seconds, rounded up: a frame past the limit must not read as exactly the limit.
        const uint64_t seconds = stream.frames / stream.rate + (stream.frames % stream.rate != 0 ? 1 : 0);
        return "too long: " + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) +
               " s (at most " + std::to_string(MAX_MUSIC_SECONDS / 60) + " min)";
    }
    // The player counts bytes in an int; an hour of many channels at a high rate does not fit.
    const uint64_t bytes = stream.frames * static_cast<uint64_t>(stream.channels) * 2;
    if (bytes > static_cast<uint64_t>(INT_MAX)) {
        return "too large to play: " + std::to_string(bytes >> 20) + " MiB of samples (at most " +
               std::to_string(INT_MAX >> 20) + " MiB)";
    }
    return "";
}

// An audio page: where it starts, where the last packet that ends on it ends, its granule position
// (-1: no packet ends on it) and whether it goes on with a packet begun on the page before.
struct Page {
    size_t offset;
    size_t packetEnd;
    int64_t granule;
    bool continued;
};

// The pages after the three header packets, which end a page of their own (the check made sure of
// that and of the pages' framing). headerEnd is where the first audio page starts.
std::vector<Page> audioPages(const uint8_t* data, size_t size, size_t& headerEnd) {
    std::vector<Page> pages;
    headerEnd = 0;
    int packets = 0;
    for (size_t at = 0; at + 27 <= size;) {
        const uint8_t* page = data + at;
        const int segments = page[26];
        size_t body = 0;
        size_t packetEnd = 0;
        for (int i = 0; i < segments && at + 27 + i < size; ++i) {
            body += page[27 + i];
            if (page[27 + i] < 255) {
                ++packets;
                packetEnd = at + 27 + static_cast<size_t>(segments) + body;
            }
        }
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) {
            granule = granule << 8 | page[6 + i];
        }
        const size_t start = at;
        at += 27 + static_cast<size_t>(segments) + body;
        if (headerEnd == 0) {
            headerEnd = packets >= 3 ? at : 0;
        } else {
            pages.push_back(Page{start, packetEnd, static_cast<int64_t>(granule), (page[5] & 1) != 0});
        }
    }
    return pages;
}

// Sample frames [first, end) of the stream, decoded by a decoder of its own. A part after the first
// decodes a copy of the headers followed by the pages from `page` on: the decoder's first packets
// only prime it, and from the last packet that ends on page `anchor` on it knows where it is from
// the granules.
//
// Granules are only written by the encoder, and nothing but their values says where a part's
// frames go, so they are believed only where a decode shows them true: the first part counts its
// frames from the start and each granule it passes must equal the count; every later part checks
// that each granule after its anchor lies exactly as far on as the frames decoded in between; and
// each part goes on decoding, keeping nothing more, until it has passed the next part's anchor
// packet, so that the anchor too is held against a count. A granule that lies anywhere a part relies
// on makes that part not whole, and the stream is decoded again in one piece: the frames are always
// those of one decode from the start. (The check could refuse such files instead, but it would need
// every packet's length, which only decoding tells; and other players play them.)
struct Part {
    size_t first = 0;
    size_t end = 0;
    size_t page = 0;   // the page its decoder starts on (parts after the first)
    size_t anchor = 0; // the page whose granule places it (parts after the first)
    size_t checkUntil =
        0; // the byte up to which it checks granules: the end of the next part's anchor packet
    std::vector<int16_t> samples; // frames from first; its size is the capacity, got frames are used
    size_t got = 0;
    bool ok = false;
};

// The largest packet a Vorbis stream can have, in sample frames.
constexpr int MAX_FRAME = 8192;

using Decoder = std::unique_ptr<stb_vorbis, void (*)(stb_vorbis*)>;

Decoder openDecoder(const uint8_t* data, size_t size, int& error) {
    return Decoder(stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr), stb_vorbis_close);
}

// Sample buffers grow by steps; running out of memory on the way makes a part not whole or the
// decode refused, as any other reason the samples cannot all be had.
bool resizeSamples(std::vector<int16_t>& samples, size_t values) {
    try {
        samples.resize(values);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Keeps what the part needs of a packet's frames [frameStart, frameEnd), from pos on (pos moves
// past them); false when they would leave a gap before pos or the memory runs out.
bool keepFrames(Part& part, const int16_t* frame, size_t frameStart, size_t frameEnd, int channels,
                size_t& pos, std::atomic<uint64_t>* framesDone) {
    if (frameEnd <= pos || pos >= part.end) {
        return true;
    }
    if (frameStart > pos) {
        return false;
    }
    const size_t take = std::min(frameEnd, part.end) - pos;
    const size_t capacity = part.samples.size() / static_cast<size_t>(channels);
    if (part.got + take > capacity) {
        const size_t grown =
            std::min(part.end - part.first,
                     std::max<size_t>(capacity * 2, std::max<size_t>(part.got + take, 1u << 16)));
        if (!resizeSamples(part.samples, grown * channels)) {
            return false;
        }
    }
    std::memcpy(part.samples.data() + part.got * channels, frame + (pos - frameStart) * channels,
                take * channels * sizeof(int16_t));
    part.got += take;
    pos += take;
    if (framesDone != nullptr) {
        *framesDone += take;
    }
    return true;
}

void decodePart(const uint8_t* data, size_t size, size_t headerEnd, const std::vector<Page>& pages,
                int channels, Part& part, std::atomic<uint64_t>* framesDone) {
    std::vector<uint8_t> spliced;
    const uint8_t* stream = data;
    size_t length = size;
    size_t shift = 0; // a byte of the stream decoded lies this much later in the original
    if (part.first > 0) {
        spliced.reserve(headerEnd + size - pages[part.page].offset);
        spliced.assign(data, data + headerEnd);
        spliced.insert(spliced.end(), data + pages[part.page].offset, data + size);
        stream = spliced.data();
        length = spliced.size();
        shift = pages[part.page].offset - headerEnd;
    }
    int error = 0;
    const Decoder vorbis = openDecoder(stream, length, error);
    if (vorbis == nullptr) {
        return;
    }
    std::vector<int16_t> frame(static_cast<size_t>(MAX_FRAME) * channels);
    size_t pos = part.first; // the next frame the part needs
    // The position after the latest packet once it is known to be right: from the start for the
    // first part, from the anchor on for the others.
    int64_t known = part.first == 0 ? 0 : -1;
    size_t read = 0; // bytes of the original stream the decoder has consumed
    int idle = 0;
    bool broken = false;
    while (!broken && (pos < part.end || read < part.checkUntil)) {
        const int n = stb_vorbis_get_frame_short_interleaved(vorbis.get(), channels, frame.data(),
                                                             MAX_FRAME * channels);
        read = stb_vorbis_get_file_offset(vorbis.get()) + shift;
        if (n <= 0) {
            // A primed decoder may drop whole packets before its first output; one decode from the
            // start ends at the first empty packet, and so does every part once it has output.
            if (known < 0 && ++idle <= 64) {
                continue;
            }
            break;
        }
        const int64_t offset = stb_vorbis_get_sample_offset(vorbis.get());
        if (known < 0) {
            const Page& anchor = pages[part.anchor];
            if (read < anchor.packetEnd) {
                continue; // still priming
            }
            // The anchor packet, or a decoder that went past it. The part before has held this
            // granule against its count already (it decodes through the anchor packet), so no stream
            // fails here alone; the check keeps a part from ever trusting its anchor unchecked.
            if (read != anchor.packetEnd || offset != anchor.granule) {
                broken = true;
                break;
            }
            // Its frames end at the granule, at or before the split: none of them is needed.
            known = offset;
            continue;
        }
        if (offset != known + n) {
            broken = true; // a granule that does not follow from the frames decoded
            break;
        }
        known = offset;
        const size_t frameEnd = static_cast<size_t>(known);
        broken = !keepFrames(part, frame.data(), frameEnd - static_cast<size_t>(n), frameEnd, channels, pos,
                             framesDone);
    }
    // Whole: every frame of the part, or, for a part that runs to the stream's end, every frame up
    // to where the data ran out, as one decode ends there too. A part that stopped before its
    // checks were done is not whole either. (Reaching the end frame or the end of the data means
    // having decoded past the next part's anchor packet, whose granule lies at or before that frame,
    // so no stream is refused by that term alone; it keeps the rule whole where it is read.)
    const bool atEnd = read >= size;
    part.ok = !broken && part.got > 0 && read >= part.checkUntil && (pos == part.end || atEnd);
}

// The parts for this stream, or none when one decode is as good: too short, one thread, no page to
// start a part at, or granules that go backwards (which cannot all be true).
std::vector<Part> planParts(const uint8_t* data, size_t size, uint64_t frames, const DecodeOptions& options,
                            size_t& headerEnd, std::vector<Page>& pages) {
    std::vector<size_t> splits = options.splits;
    if (splits.empty() && options.threads > 1) {
        const uint64_t count =
            std::min<uint64_t>(options.threads, frames / std::max<size_t>(options.minPartFrames, 1));
        if (count < 2) {
            return {};
        }
        const size_t align = std::max<size_t>(options.partAlign, 1);
        const size_t length = (frames / count + align - 1) / align * align;
        for (size_t k = 1; k < count; ++k) {
            splits.push_back(k * length);
        }
    }
    if (splits.empty()) {
        return {};
    }
    pages = audioPages(data, size, headerEnd);
    std::vector<size_t> withGranule; // indices of pages on which a packet ends
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].granule >= 0) {
            if (!withGranule.empty() && pages[i].granule < pages[withGranule.back()].granule) {
                return {};
            }
            withGranule.push_back(i);
        }
    }
    if (headerEnd == 0 || withGranule.size() < 2) {
        return {};
    }
    std::vector<Part> parts(1);
    for (const size_t split : splits) {
        if (split <= parts.back().first || split >= frames) {
            continue;
        }
        // The latest page a packet starts on whose next granule lies at or before the split: the
        // packets up to that granule prime the decoder and tell it where it is.
        bool found = false;
        Part part;
        for (size_t g = 0; g + 1 < withGranule.size(); ++g) {
            const Page& page = pages[withGranule[g]];
            if (pages[withGranule[g + 1]].granule > static_cast<int64_t>(split)) {
                break;
            }
            if (!page.continued) {
                part.page = withGranule[g];
                part.anchor = withGranule[g + 1];
                found = true;
            }
        }
        if (found) {
            part.first = split;
            parts.back().end = split;
            parts.back().checkUntil = pages[part.anchor].packetEnd;
            parts.push_back(part);
        }
    }
    parts.back().end = static_cast<size_t>(frames);
    if (parts.size() < 2) {
        return {};
    }
    return parts;
}

// The parts at once, the first on this thread; true with the samples of all of them joined, false
// (samples empty, got 0) when one did not come out whole.
bool decodeInParts(const uint8_t* data, size_t size, int channels, uint64_t frames,
                   const DecodeOptions& options, std::vector<int16_t>& samples, size_t& got) {
    samples.clear();
    got = 0;
    size_t headerEnd = 0;
    std::vector<Page> pages;
    std::vector<Part> parts = planParts(data, size, frames, options, headerEnd, pages);
    if (parts.empty()) {
        return false;
    }
    // Nothing may leave a part's thread: a part that runs out of memory is simply not whole, and a
    // listener that does is told nothing more of that part.
    auto run = [&](Part& part) {
        try {
            decodePart(data, size, headerEnd, pages, channels, part, options.framesDone);
        } catch (const std::bad_alloc&) {
            part.ok = false;
        }
        if (part.ok && channels > 2) {
            toDeviceOrder(part.samples.data(), part.got, channels);
        }
        // Only whole parts are final; the last may end early, as the stream does.
        if (part.ok && options.onPart && (part.got == part.end - part.first || &part == &parts.back())) {
            try {
                options.onPart(part.samples.data(), part.first, part.first + part.got, channels);
            } catch (const std::bad_alloc&) {
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < parts.size(); ++k) {
        try {
            threads.emplace_back(run, std::ref(parts[k]));
        } catch (const std::exception&) {
            run(parts[k]); // no thread to be had: this one does it after all
        }
    }
    run(parts[0]);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Only the last part may end early, where the data does.
    bool whole = true;
    size_t total = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        whole = whole && parts[k].ok && (last || parts[k].got == parts[k].end - parts[k].first);
        total += parts[k].got;
    }
    if (!whole || !resizeSamples(samples, total * channels)) {
        samples.clear();
        return false;
    }
    for (const Part& part : parts) {
        std::memcpy(samples.data() + part.first * channels, part.samples.data(),
                    part.got * channels * sizeof(int16_t));
    }
    got = total;
    return true;
}

// One decode from the start, from nothing, whatever the parts got, a slice at a time: the buffer grows
// as the audio really comes, never past the announced length, so a last page that promises an hour
// of a few seconds' file costs a few seconds' memory.
class WholeDecode {
  public:
    enum class Step { More, Ended, OutOfMemory };

    WholeDecode(stb_vorbis* vorbis, int channels, size_t limit) : vorbis(vorbis), channels(channels), limit(limit) {}

    // Decodes `frames` more sample frames unless the stream or the limit ends first; got frames are
    // then in samples (which may hold more).
    Step decode(size_t frames, const DecodeOptions& options, std::vector<int16_t>& samples, size_t& got) {
        const size_t until = got + frames;
        if (got == 0 && capacity == 0) {
            capacity = std::min<size_t>(limit, 1u << 16);
            if (!resizeSamples(samples, capacity * channels)) {
                return Step::OutOfMemory;
            }
        }
        while (got < until) {
            if (got == capacity) {
                if (capacity == limit) {
                    return Step::Ended;
                }
                capacity = std::min(limit, capacity * 2);
                if (!resizeSamples(samples, capacity * channels)) {
                    return Step::OutOfMemory;
                }
            }
            // The decoder keeps what a packet gave beyond the request for the next call.
            const size_t want = std::min(capacity, until) - got;
            const int n = stb_vorbis_get_samples_short_interleaved(vorbis, channels, samples.data() + got * channels,
                                                                   static_cast<int>(want * channels));
            if (n <= 0) {
                return Step::Ended;
            }
            got += static_cast<size_t>(n);
            if (options.framesDone != nullptr) {
                *options.framesDone += static_cast<uint64_t>(n);
            }
        }
        return Step::More;
    }

  private:
    stb_vorbis* vorbis;
    int channels;
    size_t limit;
    size_t capacity = 0;
};

// The whole decode at once: false when the memory ran out.
bool decodeWhole(stb_vorbis* vorbis, int channels, size_t limit, const DecodeOptions& options,
                 std::vector<int16_t>& samples, size_t& got) {
    got = 0;
    WholeDecode whole(vorbis, channels, limit);
    WholeDecode::Step step = WholeDecode::Step::More;
    while (step == WholeDecode::Step::More) {
        step = whole.decode(limit, options, samples, got);
    }
    return step == WholeDecode::Step::Ended;
}

// The samples of a whole decode as the music: trimmed to the frames got, in the device's order.
void finishWhole(std::vector<int16_t>& samples, size_t got, int channels, const DecodeOptions& options) {
    samples.resize(got * channels);
    if (channels > 2) {
        toDeviceOrder(samples.data(), got, channels);
    }
    if (options.onPart) {
        options.onPart(samples.data(), 0, got, channels);
    }
}

// The stream's check and limits, "" when it may be decoded.
std::string refusal(const uint8_t* data, size_t size, OggVorbisStream& stream) {
    if (size > static_cast<size_t>(INT_MAX)) {
        return "too large to decode";
    }
    std::string problem = checkOggVorbis(data, size, &stream);
    if (problem.empty()) {
        problem = limitProblem(stream);
    }
    return problem;
}

} // namespace

uint64_t announcedFrames(const uint8_t* data, size_t size) {
    OggVorbisStream stream;
    return checkOggVorbis(data, size, &stream).empty() ? stream.frames : 0;
}

std::string decodeMusic(const uint8_t* data, size_t size, DecodedMusic& music, const DecodeOptions& options) {
    music = DecodedMusic{};
    OggVorbisStream stream;
    std::string problem = refusal(data, size, stream);
    if (!problem.empty()) {
        return problem;
    }
    int error = 0;
    const Decoder vorbis = openDecoder(data, size, error);
    if (vorbis == nullptr) {
        return "the decoder refuses it (error " + std::to_string(error) + ")";
    }
    const int channels = stream.channels;
    const size_t limit = static_cast<size_t>(stream.frames);
    size_t got = 0;
    std::vector<int16_t> samples;
    if (!decodeInParts(data, size, channels, stream.frames, options, samples, got)) {
        if (!decodeWhole(vorbis.get(), channels, limit, options, samples, got)) {
            return "out of memory for " + std::to_string(limit) + " sample frames";
        }
        // A stream cut right after its headers is no music either: the demo would end at once.
        if (got == 0) {
            return "no audio";
        }
        finishWhole(samples, got, channels, options);
    }
    music.channels = channels;
    music.rate = static_cast<int>(stream.rate);
    music.frames = static_cast<int>(got);
    music.samples = std::move(samples);
    return "";
}

struct MusicDecodeSteps::State {
    OggVorbisStream stream;
    Decoder vorbis{nullptr, stb_vorbis_close};
    std::unique_ptr<WholeDecode> whole;
    std::vector<int16_t> samples;
    size_t got = 0;
};

MusicDecodeSteps::MusicDecodeSteps(const uint8_t* data, size_t size, DecodeOptions options)
    : options(std::move(options)), state(std::make_unique<State>()) {
    problem = refusal(data, size, state->stream);
    if (!problem.empty()) {
        over = true;
        return;
    }
    int error = 0;
    state->vorbis = openDecoder(data, size, error);
    if (state->vorbis == nullptr) {
        problem = "the decoder refuses it (error " + std::to_string(error) + ")";
        over = true;
        return;
    }
    state->whole = std::make_unique<WholeDecode>(state->vorbis.get(), state->stream.channels,
                                                 static_cast<size_t>(state->stream.frames));
}

MusicDecodeSteps::~MusicDecodeSteps() = default;

bool MusicDecodeSteps::decode(size_t frames) {
    if (over) {
        return true;
    }
    const WholeDecode::Step step = state->whole->decode(frames, options, state->samples, state->got);
    if (step == WholeDecode::Step::More) {
        return false;
    }
    over = true;
    const int channels = state->stream.channels;
    if (step == WholeDecode::Step::OutOfMemory) {
        problem = "out of memory for " + std::to_string(state->stream.frames) + " sample frames";
    } else if (state->got == 0) {
        problem = "no audio";
    } else {
        finishWhole(state->samples, state->got, channels, options);
    }
    if (!problem.empty()) {
        state->samples = {};
    }
    return true;
}

DecodedMusic MusicDecodeSteps::takeMusic() {
    DecodedMusic music;
    if (over && problem.empty()) {
        music.channels = state->stream.channels;
        music.rate = static_cast<int>(state->stream.rate);
        music.frames = static_cast<int>(state->got);
        music.samples = std::move(state->samples);
    }
    return music;
}
