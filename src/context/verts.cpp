#include "verts.h"

#include <algorithm>

#include <cmath>

const float Verts::square[lenSquare] = {
    -1, -1, 0, 1, -1, 0, -1, 1, 0, //
    1,  -1, 0, 1, 1,  0, -1, 1, 0,
};

const float Verts::cube[lenCube] = {
    -1, -1, -1, -1, 1,  -1, 1,  1,  -1, // z = -1
    1,  1,  -1, 1,  -1, -1, -1, -1, -1, //
    -1, -1, 1,  1,  1,  1,  1,  -1, 1,  // z = 1
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  //
    1,  1,  -1, 1,  -1, -1, 1,  1,  1,  // x = 1
    1,  1,  1,  1,  -1, -1, 1,  -1, 1,  //
    -1, 1,  -1, 1,  1,  -1, -1, 1,  1,  // y = 1
    -1, 1,  1,  1,  1,  -1, 1,  1,  1,  //
    -1, -1, -1, 1,  -1, -1, -1, -1, 1,  // y = -1
    1,  -1, -1, -1, -1, 1,  1,  -1, 1,  //
    -1, -1, -1, -1, 1,  -1, -1, 1,  1,  // x = -1
    -1, -1, -1, -1, 1,  1,  -1, -1, 1,  //
};

std::vector<float> Verts::makeTunnel(float segments, float spacing, float depth) {
    std::vector<float> out;
    float z = -depth;
    // The step is divided in double and rounded once; angles are then summed in float, so a ring
    // ends at the first summed angle within 0.01 of 2*pi, after exactly `segments` quads.
    float step = static_cast<float>(6.283185307179586 / segments);
    if (!(z < 20) || !(step > 0) || !std::isfinite(step) || !(spacing > 0)) {
        return out; // a non-positive step or spacing would never reach the end
    }
    auto vertex = [&out](float x, float y, float zz) {
        out.push_back(x);
        out.push_back(y);
        out.push_back(zz);
    };
    while (z < 20) {
        float c0 = 1;
        float s0 = 0;
        float angle = 0;
        for (;;) {
            float next = angle + step;
            if (!(next > angle)) {
                break; // a step too small to move the float sum on
            }
            angle = next;
            float s1 = std::sin(angle);
            float c1 = std::cos(angle);
            vertex(c0, s0, z);
            vertex(c1, s1, z);
            vertex(c0, s0, z + 1);
            vertex(c1, s1, z);
            vertex(c1, s1, z + 1);
            vertex(c0, s0, z + 1);
            // The last pair of a ring is the summed angle's, not an exact (1, 0).
            if (static_cast<double>(angle) >= 6.2731853071795864) {
                break;
            }
            c0 = c1;
            s0 = s1;
        }
        float next = z + spacing;
        if (!(next > z)) {
            break; // a spacing below the float resolution at z
        }
        z = next;
    }
    return out;
}

std::array<float, Verts::lenCube> Verts::outwardCube() {
    std::array<float, lenCube> out;
    std::copy(cube, cube + lenCube, out.begin());
    for (int t = 0; t < lenCube / 9; ++t) {
        float* v = &out[static_cast<size_t>(9 * t)];
        float e1[3], e2[3], centre[3];
        for (int d = 0; d < 3; ++d) {
            e1[d] = v[3 + d] - v[d];
            e2[d] = v[6 + d] - v[d];
            centre[d] = v[d] + v[3 + d] + v[6 + d];
        }
        const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        // The cube is centred on the origin: a face's normal points out where it agrees with the
        // direction to the face's centre.
        if (normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2] < 0) {
            std::swap_ranges(v + 3, v + 6, v + 6);
        }
    }
    return out;
}

Verts::Verts()
    : tunnel(makeTunnel(12, 1, 10)), tunnel2(makeTunnel(23, 0.8f, -10)),
      squareBuffer(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW),
      tunnelBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tunnel.size() * sizeof(float)), tunnel.data(),
                   GL_STATIC_DRAW),
      tunnel2Buffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tunnel2.size() * sizeof(float)), tunnel2.data(),
                    GL_STATIC_DRAW),
      cubeBuffer(GL_ARRAY_BUFFER, sizeof cube, outwardCube().data(), GL_STATIC_DRAW) {}
