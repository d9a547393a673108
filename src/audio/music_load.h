// The music made ready away from the main thread: a worker reads the file, checks and decodes it in
// parts on as many threads as the machine has cores, and each part's thread analyses its blocks as
// soon as its samples are final, while the main thread starts the display and builds the shaders;
// last, the worker summarises the samples for the editor's waveform.
// It opens no device and reports nothing itself: the Player takes the result on the main thread
// and says why a file was refused. The constructor, waitFor, the results and the destructor belong
// to the thread that made it; progress may be read from any thread. Where no thread can be started
// (a web page built without threads), the work waits for waitFor and wait, which do it on the
// caller's thread, a slice at a time for waitFor, with one decoder in one piece.
#pragma once

#include "music_decoder.h"
#include "waveform.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MusicLoad {
  public:
    explicit MusicLoad(std::string fileName); // starts the work at once
    ~MusicLoad();                             // waits for the work
    MusicLoad(const MusicLoad&) = delete;
    MusicLoad& operator=(const MusicLoad&) = delete;

    const std::string& getFileName() const { return fileName; }
    float getProgress() const;        // share of the announced sample frames decoded, 0 to 1
    bool waitFor(int milliseconds);   // true once everything is done (without a thread: about that long's work)
    void wait();                      // until everything is done

    // Once done: "" or why the file was refused (as decodeMusic or the file reader says it).
    const std::string& getProblem() const { return problem; }
    // Once done without a problem: the samples, handed over (moved out), and the bass
    // and treble level of every whole block of Player::BLOCK_FRAMES frames.
    DecodedMusic takeMusic();
    const DecodedMusic& getMusic() const { return music; } // the same, before takeMusic, left in place
    const std::vector<float>& getBass() const { return bass; }
    const std::vector<float>& getTreble() const { return treble; }
    Waveform takeWaveform() { return std::move(waveform); } // the summary for drawing, handed over

  private:
    // Levels found by the parts' threads, kept until the decode is over and the count is known.
    struct PartLevels {
        size_t firstBlock;
        std::vector<float> bass;
        std::vector<float> treble;
    };
    struct Slices; // the work's state where there is no thread

    void run();
    bool runSlice(int milliseconds); // without a thread; true once done
    // The levels of the blocks no part measured, the waveform, then done; for either way of working.
    void finish(std::string failure, DecodedMusic decoded, const std::vector<PartLevels>& parts);

    std::string fileName;
    std::atomic<uint64_t> framesDone{0};
    std::atomic<uint64_t> framesAnnounced{0};
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::string problem;
    DecodedMusic music;
    std::vector<float> bass;
    std::vector<float> treble;
    Waveform waveform;
    std::unique_ptr<Slices> slices; // only where the worker could not be started
    std::thread worker; // last: it starts once everything above exists
};
