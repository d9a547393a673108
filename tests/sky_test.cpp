// The sky scene: the cloud bytes without GL.
#include "sky.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stb_perlin.h>
#include <vector>

namespace {
constexpr int W = 96;
constexpr int H = 54;

std::vector<unsigned char> clouds(float t, float cloudsX, float cloudsZ, float gain, float mult) {
    std::vector<unsigned char> bytes(W * H, 77);
    computeClouds(t, cloudsX, cloudsZ, gain, mult, W, H, bytes.data());
    return bytes;
}
} // namespace

TEST(Clouds, EachByteIsTheTurbulenceOfItsTexel) {
    const float t = 3.25f, cloudsX = 0.7f, cloudsZ = -0.3f, gain = 0.6f, mult = 180;
    std::vector<unsigned char> bytes = clouds(t, cloudsX, cloudsZ, gain, mult);
    int mid = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            float n =
                stb_perlin_turbulence_noise3(cloudsX * t + x * 0.02f, y * 0.05f, cloudsZ * t, 2.0f, gain, 5);
            float b = n * mult;
            int expected = b > 255 ? 255 : static_cast<int>(b);
            ASSERT_EQ(bytes[y * W + x], expected) << "texel (" << x << ", " << y << ")";
            mid += expected > 0 && expected < 255;
        }
    }
    EXPECT_GT(mid, W * H / 2); // the comparison saw real values, not just the clamps
}

TEST(Clouds, ClampsAndNotANumber) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float gain, mult;
        int origin, other; // texel (0, 0), where the turbulence is 0, and texel (1, 1)
    } cases[] = {
        {"large mult", 0.5f, 1e9f, 0, 255},   {"infinite mult: 0 times infinity is NaN", 0.5f, inf, 0, 255},
        {"negative mult", 0.5f, -1e9f, 0, 0}, {"mult 0", 0.5f, 0, 0, 0},
        {"NaN gain", nan, 100, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = clouds(0, 0, 0, c.gain, c.mult);
        EXPECT_EQ(bytes[0], c.origin) << c.what;
        EXPECT_EQ(bytes[1 * W + 1], c.other) << c.what;
        // A few texels besides the origin have no turbulence at all (lattice points, and lines
        // where the gradients give 0 in every octave); all others take the clamp.
        long others = std::count(bytes.begin(), bytes.end(), c.other);
        long zeros = std::count(bytes.begin(), bytes.end(), 0);
        EXPECT_EQ(c.other == 0 ? others : others + zeros, W * H) << c.what;
        EXPECT_GT(others, W * H * 99 / 100) << c.what;
    }
}

TEST(Clouds, OriginIsZeroAtTimeZeroWhateverTheDrift) {
    std::vector<unsigned char> bytes = clouds(0, 5, 7, 0.5f, 1e6f);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(clouds(0.37f, 5, 7, 0.5f, 1e6f)[0], 255); // the drift moves the origin off the lattice
}
