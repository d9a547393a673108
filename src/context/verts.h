// The shared geometry: the full-screen square and the cube as constant tables, two tunnel meshes
// generated once, and one GL array buffer per mesh. Three floats (x, y, z) per vertex, independent
// triangles. Read-only after construction; its buffers are shared, never owned by a user. GL thread only.
#pragma once

#include "gl_buffer.h"

#include <array>
#include <vector>

class Verts {
  public:
    // Uploads the four meshes; leaves GL_ARRAY_BUFFER bound to cubeBuffer.
    Verts();

    static constexpr int lenSquare = 18; // floats in square
    static constexpr int lenCube = 108;  // floats in cube
    static const float square[lenSquare]; // (-1, -1) to (1, 1) at z = 0, two triangles
    static const float cube[lenCube];     // -1 to 1 on every axis, twelve triangles of mixed winding
    // The same twelve triangles, each turned counter-clockwise seen from outside the cube, so that
    // a drawer can cull the faces turned away from the viewer.
    static std::array<float, lenCube> outwardCube();

    // Rings of radius 1 around the z axis from z = -depth while below 20, each one long and
    // spacing apart; segments quads per ring. Empty when the first ring would start at 20 or more,
    // or when segments or spacing is not positive.
    static std::vector<float> makeTunnel(float segments, float spacing, float depth);

    const std::vector<float> tunnel;  // makeTunnel(12, 1, 10): 2160 vertices
    const std::vector<float> tunnel2; // makeTunnel(23, 0.8, -10): 1794 vertices
    const GlBuffer squareBuffer;      // square, which every effect draws

    const GlBuffer tunnelBuffer;
    const GlBuffer tunnel2Buffer;
    const GlBuffer cubeBuffer;        // outwardCube()
};
