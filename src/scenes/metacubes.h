// The tunnel scene's metacubes without GL: the ball-shaped field walked over a grid of cells, the
// cubes' rotation, and the order that draws the nearest cube first. Pure functions; any thread.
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
// keeps every cell whose field (q + d) - r is not above 0, where d is the distance from the cell to
// the ball centre (bx, by, 0.7), r the ball's radius and q the treble level. Pure; any thread.
Metacubes findMetacubes(float bx, float by, float r, float q);

// Orders the found cells nearest first for the turned grid (turned about its centre (0.2, 0.2,
// -13.75), the camera looking down -z), so that the depth test spares the faces hidden behind them
// from shading. Pure; any thread.
void sortFrontToBack(Metacubes& found, const glm::mat4& rotation);
