// The music's bytes to interleaved 16-bit samples, within fixed bounds: the Ogg check first, then
// the length the last page announces is held against the limits, and the decoder never writes past
// that length, so no file can make it grow without end. It does not read files or open a device.
// A long stream may be decoded in parts on several threads at once (DecodeOptions); the samples
// are the same, bit for bit, as one decode from the start. Any thread, one call at a time per buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DecodedMusic {
    int channels = 0;
    int rate = 0;
    int frames = 0;               // sample frames in samples
    std::vector<int16_t> samples; // frames * channels values, interleaved
};

inline constexpr uint64_t MAX_MUSIC_SECONDS = 60 * 60;

// "" and the decoded music in the audio device's channel order, or a short reason and no samples:
// the check's reasons, "3 channels (the audio device has no layout for them)" (also 5), "6
// channels (5.1 streams do not decode correctly here)", "no audio", "too long: 61 min 0 s (at
// most 60 min)", "too large to play: ..." when the samples would not fit the player's 32-bit byte
// counters, "out of memory for N sample frames", or the decoder's own refusal.
//
// With options.threads above 1 and a stream long enough to be worth it, the stream is cut at
// page boundaries into up to that many parts, each decoded on its own thread (the calling thread
// takes the first) by a decoder of its own that starts a page or two early to prime itself and
// drops what it made before the part begins. Where a part's frames go is read from the pages'
// granule positions, which are believed only as far as the decode shows them true (each part holds
// them against the frames it decoded, up to where the next part starts). A part that does not come
// out whole (a damaged stream, or granules that go backwards or jump) makes the whole stream decode
// again from the start on the calling thread, from nothing.
struct DecodeOptions {
    unsigned threads = 1;
    // Frames where parts may begin, beside 0, for tests; empty: equal parts, on multiples of
    // partAlign frames, none shorter than minPartFrames.
    std::vector<size_t> splits;
    size_t partAlign = 1;
    size_t minPartFrames = size_t{1} << 18;
    // Told that frames [first, end) are final, in the device's channel order (samples points at
    // frame first), on the thread that decoded them, so several calls may run at once. After a
    // fallback to one decode it is told again, once, for everything. Running out of memory in it
    // on a part's thread (std::bad_alloc) only ends that call.
    std::function<void(const int16_t* samples, size_t first, size_t end, int channels)> onPart;
    // Sample frames decoded so far, counted up by every part's thread (progress).
    std::atomic<uint64_t>* framesDone = nullptr;
};
std::string decodeMusic(const uint8_t* data, size_t size, DecodedMusic& music,
                        const DecodeOptions& options = {});

// The length the last page announces, 0 when the check refuses the bytes (progress needs a total).
uint64_t announcedFrames(const uint8_t* data, size_t size);

// decodeMusic with one thread, done a slice at a time by whoever has no thread to spare (a web page):
// the same checks, refusals and samples. The bytes must outlive it. One thread.
class MusicDecodeSteps {
  public:
    MusicDecodeSteps(const uint8_t* data, size_t size, DecodeOptions options = {}); // checks, decodes nothing
    ~MusicDecodeSteps();
    MusicDecodeSteps(const MusicDecodeSteps&) = delete;
    MusicDecodeSteps& operator=(const MusicDecodeSteps&) = delete;

    // Decodes about `frames` more sample frames (options.onPart is told once, at the end); true
    // once the decode is over, with or without a problem.
    bool decode(size_t frames);
    const std::string& getProblem() const { return problem; } // once over: "" or decodeMusic's reason
    DecodedMusic takeMusic(); // once over without a problem: the music, handed over

  private:
    struct State;
    DecodeOptions options;
    std::string problem;
    bool over = false;
    std::unique_ptr<State> state;
};
