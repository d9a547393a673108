// The music's min/max summary against literal signals: a click at a known frame is the tallest
// bucket at that frame's bucket index on every level; columns at any zoom find it in the column
// that covers it; the music's ends and its other channels are not lost.
#include "waveform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Silence of `frames` frames with one sample of `value` at `frame` on `channel`.
std::vector<int16_t> click(int frames, int channels, int frame, int channel, int16_t value) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels, 0);
    samples[static_cast<size_t>(frame) * channels + channel] = value;
    return samples;
}

int tallest(const std::vector<Waveform::Peak>& peaks) {
    int best = -1;
    int height = -1;
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (!peaks[i].empty && peaks[i].high - peaks[i].low > height) {
            height = peaks[i].high - peaks[i].low;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace

TEST(Waveform, AClickIsTheTallestBucketAtItsIndexOnEveryLevel) {
    // 1.5 million frames: the coarsest level (131072 frames a bucket) still has a dozen buckets.
    const int frames = 1500000;
    const int at = 1234567;
    const std::vector<int16_t> samples = click(frames, 2, at, 0, 30000);
    const Waveform wave(samples.data(), frames, 2, {}, {});
    // Bucket sizes and the click's index, worked out by hand: 1234567 / size.
    const struct {
        int size;
        int index;
        size_t count;
    } want[] = {{32, 38580, 46875}, {128, 9645, 11719}, {512, 2411, 2930}, {2048, 602, 733},
                {8192, 150, 184},   {32768, 37, 46},    {131072, 9, 12}};
    ASSERT_EQ(sizeof want / sizeof want[0], static_cast<size_t>(Waveform::LEVELS));
    for (int level = 0; level < Waveform::LEVELS; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(wave.bucketFrames(level), want[level].size);
        const std::vector<Waveform::Peak>& peaks = wave.getLevel(level);
        EXPECT_EQ(peaks.size(), want[level].count); // the last, partial bucket included
        EXPECT_EQ(tallest(peaks), want[level].index);
        EXPECT_EQ(peaks[want[level].index].high, 30000);
        EXPECT_EQ(peaks[want[level].index].low, 0);
        EXPECT_EQ(peaks[0].high, 0);
    }
}

TEST(Waveform, EveryChannelAndBothSignsCount) {
    // A negative click on the second channel of three, in the last, partial bucket.
    const int frames = 1000;
    const std::vector<int16_t> samples = click(frames, 3, 999, 1, -32768);
    const Waveform wave(samples.data(), frames, 3, {}, {});
    const std::vector<Waveform::Peak>& finest = wave.getLevel(0);
    ASSERT_EQ(finest.size(), 32u);
    EXPECT_EQ(finest[31].low, -32768);
    EXPECT_EQ(finest[31].high, 0);
    EXPECT_EQ(tallest(finest), 31);
}

TEST(Waveform, ColumnsPickTheLevelClosestUnderAColumnAndFindTheClick) {
    const int frames = 441000; // ten seconds at 44.1 kHz
    const int at = 220500;     // five seconds in
    const std::vector<int16_t> samples = click(frames, 1, at, 0, 20000);
    const Waveform wave(samples.data(), frames, 1, {}, {});
    // framesPerColumn, the level it takes, and the column of the click when the view starts 1000
    // frames before the music: (220500 + 1000) / framesPerColumn, rounded down.
    const struct {
        double perColumn;
        int level;
        int column;
    } cases[] = {{10.0, 0, 22150}, {31.9, 0, 6943}, {32.0, 0, 6921}, {127.0, 0, 1744},
                 {128.0, 1, 1730}, {700.0, 2, 316}, {1e6, 6, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perColumn);
        EXPECT_EQ(wave.levelFor(c.perColumn), c.level);
        std::vector<Waveform::Peak> columns;
        const int count = static_cast<int>(frames / c.perColumn) + 10;
        wave.columns(-1000.0, c.perColumn, count, columns);
        ASSERT_EQ(columns.size(), static_cast<size_t>(count));
        // A bucket can straddle two columns; the click's own column holds it whatever the level.
        EXPECT_EQ(columns[c.column].high, 20000);
        // Where the click lies, not when: the first tallest column covers sample frames within one
        // bucket of the click's frame, as finer than a bucket the summary cannot place it.
        const double start = tallest(columns) * c.perColumn - 1000.0;
        const int bucket = wave.bucketFrames(c.level);
        EXPECT_LT(start, at + bucket);
        EXPECT_GT(start + c.perColumn, at - bucket);
    }
    // Before 0 and past the end nothing is drawn.
    std::vector<Waveform::Peak> columns;
    wave.columns(-1000.0, 10.0, 50000, columns);
    EXPECT_TRUE(columns[0].empty);
    EXPECT_TRUE(columns[99].empty);
    EXPECT_FALSE(columns[100].empty);
    EXPECT_FALSE(columns[44199].empty);
    EXPECT_TRUE(columns[44200].empty);
}

TEST(Waveform, NoMusicAndTheLevelPeaks) {
    const Waveform none;
    std::vector<Waveform::Peak> columns;
    none.columns(0.0, 100.0, 20, columns);
    ASSERT_EQ(columns.size(), 20u);
    EXPECT_TRUE(columns[5].empty);
    EXPECT_EQ(none.getBassPeak(), 0.0f);

    const int16_t one[2] = {5, -5};
    const Waveform levels(one, 1, 2, {0.5f, -2.5f, 1.0f}, {0.25f});
    EXPECT_EQ(levels.getBassPeak(), 2.5f);
    EXPECT_EQ(levels.getTreblePeak(), 0.25f);
    EXPECT_EQ(levels.getLevel(Waveform::LEVELS - 1).size(), 1u);
    EXPECT_EQ(levels.getLevel(Waveform::LEVELS - 1)[0].low, -5);
}
