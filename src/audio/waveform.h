// The music summarised for drawing its waveform at any zoom: the lowest and highest sample of every
// bucket of frames, at a few bucket sizes, each four times the one before, over all channels; and the
// largest bass and treble levels, to scale a strip of them. Built once per decode, on the load's
// worker; it draws nothing and keeps no samples. Read-only once built, so any thread may read it.
#pragma once

#include <cstdint>
#include <vector>

class Waveform {
  public:
    static constexpr int FINEST = 32; // sample frames per bucket at the finest level
    static constexpr int RATIO = 4;   // each level's buckets hold this many of the level below
    static constexpr int LEVELS = 7;  // 32 to 131072 frames a bucket

    struct Peak {
        int16_t low = 0;
        int16_t high = 0;
        bool empty = true; // no sample frame under it
    };

    Waveform() = default; // no music
    // frames interleaved frames of `channels` channels; bass and treble: the levels of its blocks.
    Waveform(const int16_t* samples, int frames, int channels, const std::vector<float>& bass,
             const std::vector<float>& treble);

    int getFrames() const { return frames; }
    float getBassPeak() const { return bassPeak; } // the largest bass level's magnitude, 0 without music
    float getTreblePeak() const { return treblePeak; }
    int bucketFrames(int level) const; // FINEST * RATIO^level
    const std::vector<Peak>& getLevel(int level) const { return levels[level]; }
    // The level whose buckets are the largest not above framesPerColumn frames (the finest when
    // all are larger).
    int levelFor(double framesPerColumn) const;
    // count columns of framesPerColumn frames each from firstFrame (which may lie before 0 or past
    // the end: those columns are empty), each the peak of the buckets it touches at levelFor's level.
    void columns(double firstFrame, double framesPerColumn, int count, std::vector<Peak>& out) const;

  private:
    int frames = 0;
    float bassPeak = 0.0f;
    float treblePeak = 0.0f;
    std::vector<std::vector<Peak>> levels = std::vector<std::vector<Peak>>(LEVELS);
};
