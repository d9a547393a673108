// The player's spectrum levels against a plain double-precision DFT of the same decoded samples, for
// real Ogg files made by sox and oggenc: first channel only, silent blocks, block edges, short music,
// and the levels the player reports while SDL's dummy driver plays.
#include "player.h"
#include "music_fixture.h"
#include "process.h"

#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

const int N = Player::BLOCK_FRAMES;

// One channel of the music as the decoder the player uses gives it.
std::vector<int16_t> decodeChannel(const std::string& ogg, int channel) {
    int channels = 0, rate = 0;
    short* data = nullptr;
    const int frames = stb_vorbis_decode_filename(ogg.c_str(), &channels, &rate, &data);
    std::vector<int16_t> out;
    for (int f = 0; f < frames; ++f) {
        out.push_back(data[static_cast<size_t>(f) * channels + channel]);
    }
    std::free(data);
    return out;
}

struct Levels {
    double bass;
    double treble;
};

// The levels by definition: x = sample / 32766 as both real and imaginary input, X = forward DFT,
// bass = mean of Re X[0..255], treble = mean of Re X[256..2047]. With real = imaginary = x,
// Re X[k] = sum x[i] (cos + sin)(2 pi i k / N).
std::vector<Levels> referenceLevels(const std::vector<int16_t>& channel) {
    std::vector<double> cs(N);
    for (int m = 0; m < N; ++m) {
        const double a = 2.0 * 3.14159265358979323846 * m / N;
        cs[m] = std::cos(a) + std::sin(a);
    }
    std::vector<Levels> levels;
    for (size_t block = 0; (block + 1) * N <= channel.size(); ++block) {
        double bass = 0.0, treble = 0.0;
        for (int k = 0; k < N; ++k) {
            double re = 0.0;
            for (int i = 0; i < N; ++i) {
                re += channel[block * N + i] / 32766.0 * cs[(static_cast<long>(i) * k) % N];
            }
            (k < 256 ? bass : treble) += re;
        }
        levels.push_back({bass / 256.0, treble / 1792.0});
    }
    return levels;
}

class PlayerSpectrumTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
    TempDir dir;
};

// Single-precision FFT against the double DFT: the float error stays near 1e-6 of the level; the
// bound is tight enough to tell 32766 from 32767 as the scale.
void expectNear(float actual, double expected, const char* what, int block) {
    EXPECT_NEAR(actual, expected, 2e-5 * (1.0 + std::fabs(expected))) << what << " of block " << block;
}

TEST_F(PlayerSpectrumTest, EveryWholeBlockMatchesTheDftOfTheFirstChannel) {
    const OggSpec cases[] = {
        // Left and right differ wildly, and three blocks of silence sit in the middle.
        {"stereo", 44100, 2, N * 5 + 300, {"sine", "440", "square", "3000"}, {"pad", std::to_string(3 * N) + "s@" + std::to_string(2 * N) + "s"}, {}},
        {"mono_4blocks", 22050, 1, N * 4, {"sawtooth", "700"}, {}, {}},
        {"mono_1block", 22050, 1, N, {"sine", "5000"}, {}, {}},
    };
    for (const OggSpec& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ogg = makeOgg(dir, c);
        const std::vector<int16_t> left = decodeChannel(ogg, 0);
        const std::vector<Levels> expected = referenceLevels(left);
        Player player(ogg);
        const int n = player.getSampleCount() / N;
        ASSERT_EQ(static_cast<size_t>(n), expected.size());

        int silentBlocks = 0;
        for (int j = 0; j < n; ++j) {
            const float bass = player.getFftBassAt(j * N);
            const float treble = player.getFftTrebleAt(j * N);
            expectNear(bass, expected[j].bass, "bass", j);
            expectNear(treble, expected[j].treble, "treble", j);
            bool silent = true;
            for (int i = 0; i < N; ++i) {
                silent = silent && left[static_cast<size_t>(j) * N + i] == 0;
            }
            if (silent) {
                ++silentBlocks;
                EXPECT_EQ(bass, 0.0f) << j;
                EXPECT_EQ(treble, 0.0f) << j;
            }
        }
        if (c.effects.size() > 0) {
            EXPECT_GE(silentBlocks, 1) << "the silent gap did not decode to zeros";
        }

        if (c.channels == 2) {
            // The right channel's levels are far from what the player computed.
            const std::vector<Levels> right = referenceLevels(decodeChannel(ogg, 1));
            double difference = 0.0;
            for (int j = 0; j < n; ++j) {
                difference += std::fabs(player.getFftTrebleAt(j * N) - right[j].treble) +
                              std::fabs(player.getFftBassAt(j * N) - right[j].bass);
            }
            EXPECT_GT(difference, 0.1);
        }
    }
}

TEST_F(PlayerSpectrumTest, LevelChangesExactlyAtBlockEdgesAndHoldsTheLastBlockPastTheEnd) {
    const std::string ogg = makeOgg(dir, "edges", 22050, 1, N * 3 + 100, {"sine", "100-9000"});
    Player player(ogg);
    ASSERT_EQ(player.getSampleCount(), N * 3 + 100);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const float bass = player.getFftBassAt(j * N);
        const float treble = player.getFftTrebleAt(j * N);
        for (int frame : {j * N + 1, j * N + N / 2, j * N + N - 1}) {
            EXPECT_EQ(player.getFftBassAt(frame), bass) << frame;
            EXPECT_EQ(player.getFftTrebleAt(frame), treble) << frame;
        }
        if (j > 0) {
            EXPECT_NE(player.getFftBassAt(j * N - 1), bass) << "no change at the block edge";
            EXPECT_NE(player.getFftTrebleAt(j * N - 1), treble);
        }
    }
    // The trailing partial block and the position after the last bytes went out keep block 2.
    for (int frame : {3 * N, 3 * N + 99, 3 * N + 100, 100 * N}) {
        EXPECT_EQ(player.getFftBassAt(frame), player.getFftBassAt(2 * N)) << frame;
        EXPECT_EQ(player.getFftTrebleAt(frame), player.getFftTrebleAt(2 * N)) << frame;
    }
}

TEST_F(PlayerSpectrumTest, MusicShorterThanOneBlockHasLevelZero) {
    const std::string ogg = makeOgg(dir, "short", 44100, 2, N - 1, {"sine", "440", "sine", "880"});
    Player player(ogg);
    ASSERT_EQ(player.getSampleCount(), N - 1);
    for (int frame : {0, N - 2, N - 1, N}) {
        EXPECT_EQ(player.getFftBassAt(frame), 0.0f) << frame;
        EXPECT_EQ(player.getFftTrebleAt(frame), 0.0f) << frame;
    }
    player.play();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.isPlaying() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.getFftBass(), 0.0f);
    EXPECT_EQ(player.getFftTreble(), 0.0f);
}

TEST_F(PlayerSpectrumTest, PlaybackReportsTheBlockOfTheFramesHandedOut) {
    const int rate = 22050;
    const float cap = static_cast<float>(N) / rate;
    const std::string ogg = makeOgg(dir, "play", rate, 1, N * 30 + 5, {"sine", "100-9000"});
    Player player(ogg);
    EXPECT_EQ(player.getFftBass(), player.getFftBassAt(0));
    EXPECT_EQ(player.getFftTreble(), player.getFftTrebleAt(0));

    // Start 100 frames in, so that the positions handed out sit off the block edges.
    player.setTime(99.5 / rate); // the first frame at or after it: 100
    player.play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.getTime() < 0.6f && player.isPlaying() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    player.pause();
    // Once the clock part has reached its cap, the time gives the position back exactly.
    std::this_thread::sleep_for(std::chrono::duration<float>(cap * 1.5f));
    const int position = static_cast<int>(std::lround((player.getTime() - cap) * rate));
    EXPECT_EQ((position - 100) % N, 0) << position;
    EXPECT_GT(position, N) << "the wait saw no callback";
    EXPECT_EQ(player.getFftBass(), player.getFftBassAt(position)) << position;
    EXPECT_EQ(player.getFftTreble(), player.getFftTrebleAt(position)) << position;

    player.play();
    while (player.isPlaying() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(player.isPlaying());
    EXPECT_EQ(player.getFftBass(), player.getFftBassAt(29 * N));
    EXPECT_EQ(player.getFftTreble(), player.getFftTrebleAt(29 * N));
}

} // namespace
