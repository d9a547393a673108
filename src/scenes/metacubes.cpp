#include "metacubes.h"

#include <algorithm>
#include <cmath>

float ball(const glm::vec3& offset) {
    return glm::length(offset);
}

glm::mat4 cubeRotation(float rx, float ry) {
    float cx = std::cos(rx), sx = std::sin(rx);
    float cy = std::cos(ry), sy = std::sin(ry);
    // Written out rather than multiplied, so every element is exactly one product of a sine and a
    // cosine and no zero term can leave a rounding behind.
    return glm::mat4(glm::vec4(cy, 0, -sy, 0),            //
                     glm::vec4(sy * sx, cx, cy * sx, 0),  //
                     glm::vec4(sy * cx, -sx, cy * cx, 0), //
                     glm::vec4(0, 0, 0, 1));
}

Metacubes findMetacubes(float bx, float by, float r, float q) {
    Metacubes found;
    found.count = 0;
    // Running single-precision sums, not index * step: the cells sit where the summed steps put
    // them (the last x is slightly off 5.4), and the field values depend on it.
    float x = -5;
    for (int i = 0; i < 9; ++i, x += 1.3f) {
        float y = -5;
        for (int j = 0; j < 9; ++j, y += 1.3f) {
            float z = 0;
            for (int k = 0; k < 4; ++k, z += 1.5f) {
                float d = ball(glm::vec3(x - bx, y - by, z - 0.7f));
                float f = (q + d) - r;
                if (f > 0) {
                    continue;
                }
                found.cells[found.count++] = {glm::vec3(x, y, z - 16), f};
            }
        }
    }
    return found;
}

void sortFrontToBack(Metacubes& found, const glm::mat4& rotation) {
    // The camera looks down -z: the larger a cell's turned z, the nearer it is. The grid turns about
    // its centre, so only the offset from the centre matters.
    const glm::vec3 centre(0.2f, 0.2f, -13.75f);
    const glm::vec3 depthRow(rotation[0].z, rotation[1].z, rotation[2].z);
    std::sort(
        found.cells.begin(), found.cells.begin() + found.count, [&](const Metacube& a, const Metacube& b) {
            return glm::dot(depthRow, a.translation - centre) > glm::dot(depthRow, b.translation - centre);
        });
}
