// The sky scene: the cloud bytes without GL; the scene itself on a real Demo with small test
// shaders in a temporary data folder, its picture read back.
#include "gl_context.h"
#include "scene_fixture.h"
#include "clouds.h"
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
    // A few bytes pinned, reviewed against the turbulence at (0.7 t + 0.02 x, 0.05 y, -0.3 t) times
    // 180, so that a constant changed in both places above still shows.
    const struct {
        int x, y, byte;
    } pinned[] = {{0, 0, 64}, {1, 0, 64}, {95, 0, 77}, {0, 53, 39}, {48, 27, 80}, {95, 53, 98}, {17, 40, 59}};
    for (const auto& p : pinned) {
        EXPECT_EQ(bytes[p.y * W + p.x], p.byte) << "texel (" << p.x << ", " << p.y << ")";
    }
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

namespace {
// Sky: the cloud texel of each 10 x 10 block, sampled at its centre, in red, half transparent so
// that blending would show; found from the square, since the sky draws a smaller picture than
// the screen's. Rays: the sky's image
// from unit 0 in red, full green to show that it ran, and the clouds from unit 4 again in blue.
const char* const SKY_FRAG = R"(#version 100
precision highp float;
uniform sampler2D u_t1;
varying vec4 v_pos;
void main() {
    vec2 texel = floor((v_pos.xy * 0.5 + 0.5) * vec2(96.0, 54.0)) + 0.5;
    gl_FragColor = vec4(texture2D(u_t1, texel / vec2(96.0, 54.0)).r, 0.0, 0.0, 0.5);
}
)";
const char* const RAYS_FRAG = R"(#version 100
precision highp float;
uniform sampler2D u_f1;
uniform sampler2D u_t1;
uniform vec2 u_resolution;
void main() {
    vec2 texel = floor(gl_FragCoord.xy / 10.0) + 0.5;
    float sky = texture2D(u_f1, gl_FragCoord.xy / u_resolution).r;
    gl_FragColor = vec4(sky, 1.0, texture2D(u_t1, texel / vec2(96.0, 54.0)).r, 1.0);
}
)";
// The wire-frame, opaque, with the alpha track's value times 10 in blue.
const char* const TUNNEL_VERT = R"(#version 100
attribute vec3 a_pos;
uniform mat4 u_projection;
void main() { gl_Position = u_projection * vec4(a_pos, 1.0); }
)";
const char* const TUNNEL_FRAG = R"(#version 100
precision mediump float;
uniform float u_tunnel_alpha;
void main() { gl_FragColor = vec4(0.0, 0.0, u_tunnel_alpha * 10.0, 1.0); }
)";

class SkyScene : public SceneTest {
  protected:
    void SetUp() override {
        writeFiles({{"sky.frag", SKY_FRAG}, {"rays.frag", RAYS_FRAG}, {"tunnel.vert", TUNNEL_VERT},
                    {"tunnel.frag", TUNNEL_FRAG}});
    }
};

// Pixels of the tunnel's lines: the rays' green replaced. Each must carry the expected blue.
int countLinePixels(int blue) {
    std::vector<uint8_t> picture = readPicture();
    int count = 0;
    for (size_t i = 0; i < picture.size(); i += 4) {
        if (picture[i + 1] == 0) {
            ++count;
            EXPECT_NEAR(picture[i + 2], blue, 1) << "pixel " << i / 4;
            if (std::abs(picture[i + 2] - blue) > 1) {
                break;
            }
        }
    }
    return count;
}
} // namespace

TEST_F(SkyScene, CloudsFromTheTracksReachBothStagesOnUnitFour) {
    folder.writeConstantTrack("sky:gain", 0.5f);
    folder.writeConstantTrack("sky:mult", 300);
    folder.writeConstantTrack("sky:clouds.x", 0.4f);
    folder.writeConstantTrack("sky:clouds.z", 0.2f);
    startDemo().updateAt(2.0f);
    ScSky sky(*demo);
    sceneTarget();
    glEnable(GL_BLEND);
    sky.draw();

    std::vector<unsigned char> expected(W * H);
    computeClouds(2.0f, 0.4f, 0.2f, 0.5f, 300, W, H, expected.data());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), sky.getCloudData()));
    int failures = 0;
    for (int y = 0; y < H && failures < 5; ++y) {
        for (int x = 0; x < W && failures < 5; ++x) {
            const int cloud = expected[y * W + x];
            const Rgba pixel = readPixel(10 * x + 5, 10 * y + 5);
            const bool near =
                std::abs(pixel[0] - cloud) <= 1 && pixel[1] == 255 && std::abs(pixel[2] - cloud) <= 1;
            if (!near) {
                ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << cloud << ", pixel "
                              << toString(pixel);
                ++failures;
            }
        }
    }
    EXPECT_EQ(countLinePixels(0), 0); // no track for the tunnel's alpha: no lines
}

TEST_F(SkyScene, TunnelLinesOnlyAboveOnePercent) {
    // 0.01 up to row 100, then 0.02; no clouds.
    folder.writeTrack("sky:tunnel.a", {{0, 0.01f, 0}, {100, 0.02f, 0}});
    startDemo();
    ScSky sky(*demo);
    const struct {
        float time;
        bool lines;
    } frames[] = {{0, false}, {5, true}, {1, false}};
    for (const auto& frame : frames) {
        demo->updateAt(frame.time);
        sceneTarget();
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST); // would hide the lines behind the rays' square
        glLineWidth(1);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        sky.draw();
        const int lines = countLinePixels(51); // 0.02 * 10
        if (frame.lines) {
            EXPECT_GT(lines, 2000) << "time " << frame.time;
            GLfloat width = 0;
            glGetFloatv(GL_LINE_WIDTH, &width);
            EXPECT_EQ(width, 5) << "time " << frame.time;
        } else {
            EXPECT_EQ(lines, 0) << "time " << frame.time;
        }
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "time " << frame.time;
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "time " << frame.time;
        EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0) << "time " << frame.time;
    }
}
