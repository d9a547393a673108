// The noise generator, read back from the real texture it uploads to.
#include "noise.h"

#include "gl_context.h"
#include "noise_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
// Taken before any test runs: g_seed is constant-initialised, so this sees its start value.
const uint32_t _startSeed = g_seed;

// The texture's bytes as RGB rows, read through a framebuffer it is attached to.
std::vector<uint8_t> texels(const GlTexture& texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getId(), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> rgba(64 * 64 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    }
    return rgb;
}

// The noise texture as the frame composition makes it; the context comes first.
GlTexture noiseTexture() {
    ensureGlContext();
    return GlTexture(64, 64, GL_RGB, GL_LINEAR, GL_REPEAT, GL_TEXTURE_2D);
}

class NoiseTest : public ::testing::Test {
  protected:
    void SetUp() override { g_seed = 20; }
    GlTexture texture = noiseTexture();
};
} // namespace

TEST_F(NoiseTest, FirstCallFromTheStartSeed) {
    EXPECT_EQ(_startSeed, 20u);
    generateNoise(texture);
    EXPECT_EQ(g_seed, 2180821012u);
    const std::vector<uint8_t> bytes = texels(texture);
    ASSERT_EQ(bytes.size(), 12288u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<uint8_t>{103, 69, 223, 216, 178, 60, 233, 133, 252, 90, 90, 166}));
}

TEST_F(NoiseTest, EveryCallIsNewNeverHolds255AndTheSequenceRepeatsFromTheSeed) {
    std::vector<std::vector<uint8_t>> calls;
    std::vector<uint32_t> seeds;
    for (int i = 0; i < 3; ++i) {
        generateNoise(texture);
        calls.push_back(texels(texture));
        seeds.push_back(g_seed);
        EXPECT_EQ(std::count(calls.back().begin(), calls.back().end(), 255), 0) << "call " << i;
    }
    EXPECT_NE(calls[0], calls[1]);
    EXPECT_NE(calls[1], calls[2]);
    // Every byte value but 255 occurs: the whole range 0 to 254 is reachable.
    std::vector<int> seen(256, 0);
    for (uint8_t b : calls[0]) {
        ++seen[b];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.begin() + 255, 0), 0);

    g_seed = 20;
    generateNoise(texture);
    EXPECT_EQ(texels(texture), calls[0]);
    EXPECT_EQ(g_seed, seeds[0]);
}

TEST_F(NoiseTest, LeavesTheTextureBoundOnTheActiveUnit) {
    GlTexture::useUnit(4);
    glBindTexture(GL_TEXTURE_2D, 0);
    generateNoise(texture);
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE4);
    EXPECT_EQ(static_cast<GLuint>(getInteger(GL_TEXTURE_BINDING_2D)), texture.getId());
    GlTexture::useUnit(0);
}

// The state a frame far into a capture starts from, against the reference generator stepped call by
// call from 20 (and the literal state after the first call).
TEST(NoiseSeed, JumpsAheadToTheStateAfterAnyNumberOfCalls) {
    EXPECT_EQ(noiseSeedAfter(0), 20u);
    EXPECT_EQ(noiseSeedAfter(1), 2180821012u);
    uint32_t state = 20;
    for (uint64_t calls = 1; calls <= 5402; ++calls) {
        referenceNoiseBlock(state);
        if (calls <= 4 || calls == 1801 || calls == 5402) {
            EXPECT_EQ(noiseSeedAfter(calls), state) << calls << " calls";
        }
    }
    // Counts too large to step through: the generator has the full period 2^32 (c odd, a - 1 a
    // multiple of 4), and 2^20 calls are 3 * 2^32 steps, so the state comes back to 20.
    EXPECT_EQ(noiseSeedAfter(uint64_t(1) << 20), 20u);
    EXPECT_EQ(noiseSeedAfter((uint64_t(1) << 20) + 1801), noiseSeedAfter(1801));
    EXPECT_NE(noiseSeedAfter(uint64_t(1) << 19), 20u);
}
