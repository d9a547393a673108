// The tunnel scene: the metacube field walk and the cube rotation without GL.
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
