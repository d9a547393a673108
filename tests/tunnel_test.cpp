// The tunnel scene: the metacube field walk and the cube rotation without GL; the scene itself on
// a real Demo with small test shaders in a temporary data folder, its picture read back.
#include "gl_context.h"
#include "scene_fixture.h"
#include "tunnel.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {
// The filled cell whose grid position is about (x, y, z), or null.
const Metacube* cellAt(const Metacubes& found, float x, float y, float z) {
    for (int i = 0; i < found.count; ++i) {
        const glm::vec3& t = found.cells[i].translation;
        if (std::fabs(t.x - x) < 1e-4f && std::fabs(t.y - y) < 1e-4f && std::fabs(t.z - (z - 16)) < 1e-4f) {
            return &found.cells[i];
        }
    }
    return nullptr;
}
} // namespace

TEST(Metacubes, CountsForBallsAndTreble) {
    const struct {
        float bx, by, r, q;
        int count;
    } cases[] = {
        {0, 0, 2, 0, 14},      {0, 0, 2, 0.5f, 6}, // a louder treble shrinks the ball
        {0, 0, 0, 0, 0},                           // every track absent
        {0, 0, 0, -0.76f, 1}, // ... unless the treble is below minus the nearest cell's distance
        {0, 0, 100, 0, 324},   {0, 0, 100, 91, 324}, // the farthest cell is about 8.53 away
        {0, 0, 100, 99.3f, 0},                       // the nearest about 0.755
        {40, 40, 2, 0, 0},                           // ball far outside the grid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findMetacubes(c.bx, c.by, c.r, c.q).count, c.count)
            << "ball (" << c.bx << ", " << c.by << ") r " << c.r << " treble " << c.q;
    }
}

TEST(Metacubes, FieldValuesOfTheRadiusTwoBall) {
    Metacubes found = findMetacubes(0, 0, 2, 0);
    const Metacube* centre = cellAt(found, 0.2f, 0.2f, 0);
    ASSERT_NE(centre, nullptr);
    EXPECT_NEAR(centre->df, -1.245f, 1e-3f);
    const Metacube* edge = cellAt(found, -1.1f, 1.5f, 0);
    ASSERT_NE(edge, nullptr);
    EXPECT_NEAR(edge->df, -0.013f, 1e-3f);
    EXPECT_EQ(cellAt(found, -1.1f, 1.5f, 1.5f), nullptr);
    for (int i = 0; i < found.count; ++i) {
        EXPECT_LE(found.cells[i].df, 0) << i;
    }
}

TEST(Metacubes, WalkOrderCoversTheWholeGrid) {
    Metacubes found = findMetacubes(0, 0, 100, 0);
    ASSERT_EQ(found.count, Metacubes::CELLS);
    EXPECT_EQ(found.cells[0].translation, glm::vec3(-5, -5, -16));
    // z innermost, then y, then x.
    EXPECT_EQ(found.cells[1].translation, glm::vec3(-5, -5, -14.5f));
    EXPECT_EQ(found.cells[3].translation, glm::vec3(-5, -5, -11.5f));
    EXPECT_NEAR(found.cells[4].translation.y, -3.7f, 1e-5f);
    EXPECT_EQ(found.cells[4].translation.x, -5);
    EXPECT_NEAR(found.cells[36].translation.x, -3.7f, 1e-5f);
    EXPECT_EQ(found.cells[36].translation.y, -5);
    const glm::vec3 last = found.cells[Metacubes::CELLS - 1].translation;
    EXPECT_NEAR(last.x, 5.4f, 1e-5f);
    EXPECT_NEAR(last.y, 5.4f, 1e-5f);
    EXPECT_EQ(last.z, -11.5f);
    // The coordinates are running sums of 1.3 in float.
    float x = -5;
    for (int i = 0; i < 8; ++i) {
        x += 1.3f;
    }
    EXPECT_EQ(last.x, x);
}

TEST(Metacubes, FieldExactlyZeroIsDrawn) {
    // The ball centred on the corner cell, with the radius the field computes for it.
    float r = ball(glm::vec3(0, 0, -0.7f));
    Metacubes found = findMetacubes(-5, -5, r, 0);
    ASSERT_EQ(found.count, 1);
    EXPECT_EQ(found.cells[0].translation, glm::vec3(-5, -5, -16));
    EXPECT_EQ(found.cells[0].df, 0.0f);
}

TEST(Metacubes, BallIsTheDistance) {
    EXPECT_EQ(ball(glm::vec3(3, 4, 0)), 5);
    EXPECT_EQ(ball(glm::vec3(0, -4, 3)), 5);
    EXPECT_EQ(ball(glm::vec3(0, 0, 0)), 0);
}

TEST(CubeRotation, ColumnsAsSent) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    EXPECT_EQ(cubeRotation(0, 0.5f)[0], glm::vec4(c, 0, -s, 0));
    EXPECT_EQ(cubeRotation(0.5f, 0)[1], glm::vec4(0, c, s, 0));
    EXPECT_EQ(cubeRotation(0, 0), glm::mat4(1));

    // Rx first, then Ry, for angles where every element counts.
    const float rx = 0.3f, ry = -1.1f;
    glm::mat4 expected =
        glm::rotate(glm::mat4(1), ry, glm::vec3(0, 1, 0)) * glm::rotate(glm::mat4(1), rx, glm::vec3(1, 0, 0));
    glm::mat4 rotation = cubeRotation(rx, ry);
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(rotation[col][row], expected[col][row], 1e-6f) << col << ", " << row;
        }
    }
}

namespace {
// The tunnel mirrored in front of the camera (z from -10 to -20.6), half-transparent red so that
// blending would show; it covers a ring of about 32 to 65 pixels around the centre.
const char* const TUNNEL2_VERT = R"(#version 100
attribute vec3 a_pos;
uniform mat4 u_projection;
void main() { gl_Position = u_projection * vec4(a_pos.xy, -a_pos.z, 1.0); }
)";
const char* const TUNNEL2_FRAG = R"(#version 100
precision mediump float;
void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 0.5); }
)";
// Cubes of half size 0.3 in green, their field value in blue (-u_df / 10).
const char* const CUBE_VERT = R"(#version 100
attribute vec3 a_pos;
uniform mat4 u_projection;
uniform mat4 u_rotation;
uniform mat4 u_translation;
void main() { gl_Position = u_projection * u_translation * u_rotation * vec4(a_pos * 0.3, 1.0); }
)";
const char* const CUBE_FRAG = R"(#version 100
precision highp float;
uniform float u_df;
void main() { gl_FragColor = vec4(0.0, 1.0, clamp(-u_df / 10.0, 0.0, 1.0), 1.0); }
)";
// Gauss moves the renderer's red into blue; the post stage takes red and green from unit 1 and
// adds the blue of both units: the renderer's picture again, with the tunnel turned magenta.
const char* const GAUSS_FRAG = R"(#version 100
precision highp float;
uniform sampler2D u_f1;
uniform vec2 u_resolution;
void main() { gl_FragColor = vec4(0.0, 0.0, texture2D(u_f1, gl_FragCoord.xy / u_resolution).r, 1.0); }
)";
const char* const POST_FRAG = R"(#version 100
precision highp float;
uniform sampler2D u_f1;
uniform sampler2D u_f2;
uniform vec2 u_resolution;
void main() {
    vec2 uv = gl_FragCoord.xy / u_resolution;
    vec4 gauss = texture2D(u_f1, uv);
    vec4 scene = texture2D(u_f2, uv);
    gl_FragColor = vec4(scene.rg, scene.b + gauss.b, 1.0);
}
)";

class TunnelScene : public SceneTest {
  protected:
    void SetUp() override {
        writeFiles({{"tunnel2.vert", TUNNEL2_VERT}, {"tunnel2.frag", TUNNEL2_FRAG}, {"cube.vert", CUBE_VERT},
                    {"cube.frag", CUBE_FRAG}, {"gaussxy.frag", GAUSS_FRAG}, {"tunnelpost.frag", POST_FRAG}});
    }

    // Into a scene framebuffer, as the frame composition does, under the state a previous scene
    // may have left: blending, culling and an active unit other than the stages'.
    void drawScene(const ScTunnel& scene) {
        sceneTarget();
        glEnable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        GlTexture::useUnit(4);
        scene.draw();
    }
};

constexpr int CX = 480, CY = 270; // the axis of the tunnel
} // namespace

TEST_F(TunnelScene, LastStageFindsGaussOnUnitZeroAndTheRendererOnUnitOne) {
    startDemo(); // no tunnel tracks: a ball of radius 0, no cube
    ScTunnel scene(*demo);
    drawScene(scene);
    EXPECT_EQ(readPixel(CX, CY + 48), (Rgba{255, 0, 255, 255})) << "on the tunnel's wall";
    EXPECT_EQ(readPixel(CX + 48, CY), (Rgba{255, 0, 255, 255})) << "on the tunnel's wall";
    EXPECT_EQ(readPixel(CX, CY), (Rgba{0, 0, 0, 255})) << "down the tunnel";
    EXPECT_EQ(readPixel(CX, CY + 150), (Rgba{0, 0, 0, 255})) << "outside the tunnel";

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
}

TEST_F(TunnelScene, MetacubesCoverTheTunnelWithTheirFieldValue) {
    startDemo().updateAt(1.0f);
    // Every cell filled whatever the treble level: the farthest is about 8.53 from the centre.
    const float q = demo->getFftTreble();
    const float r = 10 + q;
    folder.writeConstantTrack("tunnel:ball.r", r);
    // A quarter turn about y widens the cubes in x only.
    folder.writeConstantTrack("tunnel:cube_rot.y", 0.785398f);
    ScTunnel scene(*demo);
    drawScene(scene);

    // Down the axis the nearest cube is the cell (0.2, 0.2, 4.5), drawn at z = -11.5.
    Metacubes found = findMetacubes(0, 0, r, q);
    ASSERT_EQ(found.count, Metacubes::CELLS);
    const Metacube* front = cellAt(found, 0.2f, 0.2f, 4.5f);
    ASSERT_NE(front, nullptr);
    const Rgba centre = readPixel(CX, CY);
    EXPECT_EQ(centre[0], 0) << toString(centre);
    EXPECT_EQ(centre[1], 255) << toString(centre);
    EXPECT_NEAR(centre[2], -front->df / 10 * 255, 1.5) << toString(centre);
    // The turned front cube reaches x = 0.2 - 0.42 at z = -11.5, but still not y = -0.16.
    const Rgba left = readPixel(CX - 9, CY);
    EXPECT_EQ(left[1], 255) << toString(left);
    EXPECT_EQ(readPixel(CX, CY - 9), (Rgba{0, 0, 0, 255}));
    // The cell (1.5, 1.5, 4.5) in front of the tunnel's wall.
    const Rgba wall = readPixel(CX + 88, CY + 88);
    EXPECT_EQ(wall[0], 0) << toString(wall);
    EXPECT_EQ(wall[1], 255) << toString(wall);
}

TEST_F(TunnelScene, BallTracksPlaceTheFilledCells) {
    startDemo().updateAt(1.0f);
    // A small ball at (2.8, 0): only the cells around x = 2.8, y = 0.2 or -1.1 are filled.
    folder.writeConstantTrack("tunnel:ball1.x", 2.8f);
    folder.writeConstantTrack("tunnel:ball1.y", 0);
    folder.writeConstantTrack("tunnel:ball.r", 1.5f + demo->getFftTreble());
    ScTunnel scene(*demo);
    drawScene(scene);
    const Rgba right = readPixel(CX + 128, CY + 10); // the cell (2.8, 0.2, 1.5)
    EXPECT_EQ(right[1], 255) << toString(right);
    EXPECT_EQ(readPixel(CX + 10, CY + 128), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(readPixel(CX, CY), (Rgba{0, 0, 0, 255}));
}
