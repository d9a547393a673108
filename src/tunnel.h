// The tunnel scene's field of metacubes: the ball field, the cube rotation and the walk over the
// fixed 9 x 9 x 4 grid, as pure functions without GL, so the scene and its tests share them.
// Any thread.
#pragma once

#include <array>
#include <glm/glm.hpp>

// One filled cell of the grid, as its cube is drawn.
struct Metacube {
    glm::vec3 translation; // (x, y, z - 16): the cell moved in front of the camera
    float df;              // the field value of the cell, at most 0
};

// The filled cells of one frame, in the order of the walk. Held by value: no allocation per frame.
struct Metacubes {
    static constexpr int CELLS = 9 * 9 * 4;
    std::array<Metacube, CELLS> cells;
    int count;
};

float ball(const glm::vec3& offset); // the field of one ball: the offset's Euclidean length

// Ry(ry) * Rx(rx): a rotation by rx about x first, then by ry about y (radians).
glm::mat4 cubeRotation(float rx, float ry);

// Walks the grid (x and y from -5 in 9 steps of 1.3, z from 0 in 4 steps of 1.5, x outermost) and
// keeps every cell whose field (q + d) - r is at most 0, where d is the distance from the cell to
// the ball centre (bx, by, 0.7), r the ball's radius and q the treble level.
Metacubes findMetacubes(float bx, float by, float r, float q);
