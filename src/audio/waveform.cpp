/*
 * Reduces interleaved 16-bit samples to low/high pairs in the constructor, then serves drawing
 * queries from those pairs alone. Each coarser level is joined from the one below, so the samples
 * are read once. columns picks a level through levelFor and joins the buckets under each column.
 */
#include "waveform.h"

#include <algorithm>
#include <cmath>

namespace {

// An empty side is skipped, not merged: its default zeros would widen a peak of 5 to 9 into 0 to
// 9.
Waveform::Peak joined(Waveform::Peak a, const Waveform::Peak& b) {
    if (b.empty)
        return a;
    if (a.empty)
        return b;
    a.low = std::min(a.low, b.low);
    a.high = std::max(a.high, b.high);
    return a;
}

float largestMagnitude(const std::vector<float>& values) {
    float peak = 0.0f;
    for (float v : values)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

} // namespace

Waveform::Waveform(const int16_t* samples, int frames, int channels, const std::vector<float>& bass,
                   const std::vector<float>& treble)
    : frames(std::max(frames, 0)), bassPeak(largestMagnitude(bass)), treblePeak(largestMagnitude(treble)) {
    // The member is already clamped to 0 or more; the parameter of the same name may still be
    // negative.
    if (samples == nullptr || channels <= 0)
        this->frames = 0;
    // The finest level from the samples, every other from the level below it.
    std::vector<Peak>& finest = levels[0];
    // Rounds up so that a partial last bucket is kept: 33 frames give (33 + 31) / 32 = 2 buckets,
    // the second holding one frame. With 0 frames there are none, and samples is not read.
    finest.resize((static_cast<size_t>(this->frames) + FINEST - 1) / FINEST);
    for (size_t b = 0; b < finest.size(); ++b) {
        const size_t first = b * FINEST;
        const size_t end = std::min(first + FINEST, static_cast<size_t>(this->frames));
        const int16_t* s = samples + first * channels;
        const int16_t* stop = samples + end * channels;
        // The range holds at least one sample, since first is below the frame count for every
        // bucket, so both iterators can be dereferenced.
        const auto range = std::minmax_element(s, stop);
        finest[b] = Peak{*range.first, *range.second, false};
    }
    for (int level = 1; level < LEVELS; ++level) {
        const std::vector<Peak>& below = levels[level - 1];
        std::vector<Peak>& here = levels[level];
        here.resize((below.size() + RATIO - 1) / RATIO);
        for (size_t b = 0; b < below.size(); ++b)
            here[b / RATIO] = joined(here[b / RATIO], below[b]);
    }
}

int Waveform::bucketFrames(int level) const {
    int size = FINEST;
    for (int i = 0; i < level; ++i)
        size *= RATIO;
    return size;
}

int Waveform::levelFor(double framesPerColumn) const {
    int level = 0;
    // At 200 frames per column, 128 fits and 512 does not, so level 1 is chosen.
    while (level + 1 < LEVELS && bucketFrames(level + 1) <= framesPerColumn)
        ++level;
    return level;
}

void Waveform::columns(double firstFrame, double framesPerColumn, int count, std::vector<Peak>& out) const {
    out.assign(static_cast<size_t>(std::max(count, 0)), Peak{});
    if (frames == 0 || framesPerColumn <= 0.0)
        return;
    const int level = levelFor(framesPerColumn);
    const std::vector<Peak>& buckets = levels[level];
    const double size = bucketFrames(level);
    const double last = static_cast<double>(buckets.size()) - 1.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double start = firstFrame + framesPerColumn * static_cast<double>(i);
        const double end = start + framesPerColumn;
        if (end <= 0.0 || start >= frames)
            continue;
        // Every bucket the column touches, so a short peak shows in whichever column holds it.
        const double from = std::max(0.0, std::floor(start / size));
        // The end is exclusive: at bucket size 32, a column from 32 to 64 gives from = 1 and to =
        // 2 - 1 = 1, leaving bucket 2 to the next column.
        const double to = std::min(last, std::ceil(end / size) - 1.0);
        Peak peak;
        for (double b = from; b <= to; b += 1.0)
            peak = joined(peak, buckets[static_cast<size_t>(b)]);
        out[i] = peak;
    }
}
