// The shared geometry and the default vertex shader: tunnel generation and the constant tables
// without GL; the uploaded buffers, the default vertex shader's text and its pass-through against
// a real headless GLES2 context.
#include "gl_context.h"
#include "gl_program.h"
#include "gl_vertex_attrib.h"
#include "shaders.h"
#include "verts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {
struct Vertex {
    float x, y, z;
};

Vertex vertexAt(const std::vector<float>& mesh, size_t i) { return {mesh[3 * i], mesh[3 * i + 1], mesh[3 * i + 2]}; }
} // namespace

TEST(MakeTunnel, SizesForTheCallersAndTheEmptyCases) {
    const struct {
        float segments, spacing, depth;
        size_t floats;
    } cases[] = {
        {12, 1, 10, 6480},        // 30 rings of 12 quads
        {23, 0.8f, -10, 5382},    // 13 rings of 23 quads
        {12, 1, -19.5f, 216},     // one ring, starting at 19.5
        {12, 1, -20, 0},          // the first ring would start at 20
        {12, 1, -25, 0},
        {12, 0, 10, 0},           // a spacing that never reaches 20
        {12, -1, 10, 0},
        {0, 1, 10, 0},            // no step around the ring
        {-12, 1, 10, 0},
        {12, 1e-7f, -10, 216},    // a spacing below the float resolution at z = 10: one ring only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Verts::makeTunnel(c.segments, c.spacing, c.depth).size(), c.floats)
            << c.segments << ", " << c.spacing << ", " << c.depth;
    }
}

TEST(MakeTunnel, FirstQuadUsesTheSingleRoundedStep) {
    std::vector<float> mesh = Verts::makeTunnel(12, 1, 10);
    float step = static_cast<float>(6.283185307179586 / 12);
    float c = std::cos(step), s = std::sin(step);
    const Vertex expected[6] = {{1, 0, -10}, {c, s, -10}, {1, 0, -9}, {c, s, -10}, {c, s, -9}, {1, 0, -9}};
    for (size_t i = 0; i < 6; ++i) {
        Vertex v = vertexAt(mesh, i);
        EXPECT_EQ(v.x, expected[i].x) << i;
        EXPECT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.z, expected[i].z) << i;
    }
    // The ring closes on the angle summed in single precision, 0x1.921fb2p+2 (just short of 2 pi),
    // not on an exact (1, 0): its sine is -7.788e-7.
    Vertex closing = vertexAt(mesh, 12 * 6 - 2);
    EXPECT_EQ(closing.x, 1.0f);
    EXPECT_EQ(closing.y, -0x1.a22168p-21f);
}

TEST(MakeTunnel, OverlappingRingsOfTheSecondTunnel) {
    std::vector<float> mesh = Verts::makeTunnel(23, 0.8f, -10);
    std::set<float> starts;
    for (size_t i = 0; i < mesh.size() / 3; ++i) {
        Vertex v = vertexAt(mesh, i);
        EXPECT_NEAR(std::hypot(v.x, v.y), 1.0, 1e-6) << i;
        if (i % 6 == 0) {
            starts.insert(v.z);
        }
    }
    ASSERT_EQ(starts.size(), 13u);
    EXPECT_EQ(*starts.begin(), 10.0f);
    // The float sums of 0.8 end slightly below 19.6; each ring is 1 long.
    double last = *starts.rbegin();
    EXPECT_LT(last, 19.6);
    EXPECT_GT(last, 19.59);
    EXPECT_FLOAT_EQ(vertexAt(mesh, mesh.size() / 3 - 1).z, static_cast<float>(last) + 1);
    Vertex first = vertexAt(mesh, 0);
    EXPECT_EQ(first.x, 1.0f);
    EXPECT_EQ(first.y, 0.0f);
}

TEST(VertsTables, SquareAndCubeFaces) {
    const float square[18] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    ASSERT_EQ(Verts::lenSquare, 18);
    for (int i = 0; i < Verts::lenSquare; ++i) {
        EXPECT_EQ(Verts::square[i], square[i]) << i;
    }
    // Twelve triangles, two per face in the order z = -1, z = 1, x = 1, y = 1, y = -1, x = -1; the
    // two of a face together cover its whole area of 4.
    ASSERT_EQ(Verts::lenCube, 108);
    const struct {
        int axis;
        float value;
    } faces[6] = {{2, -1}, {2, 1}, {0, 1}, {1, 1}, {1, -1}, {0, -1}};
    for (int f = 0; f < 6; ++f) {
        float area = 0;
        for (int t = 2 * f; t < 2 * f + 2; ++t) {
            const float* v = &Verts::cube[9 * t];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(v[3 * k + faces[f].axis], faces[f].value) << "triangle " << t << " vertex " << k;
            }
            // Area from the cross product of two edges.
            float e1[3], e2[3];
            for (int d = 0; d < 3; ++d) {
                e1[d] = v[3 + d] - v[d];
                e2[d] = v[6 + d] - v[d];
            }
            area += 0.5f * std::sqrt(std::pow(e1[1] * e2[2] - e1[2] * e2[1], 2.0f) +
                                     std::pow(e1[2] * e2[0] - e1[0] * e2[2], 2.0f) +
                                     std::pow(e1[0] * e2[1] - e1[1] * e2[0], 2.0f));
        }
        EXPECT_EQ(area, 4.0f) << "face " << f;
    }
}

TEST(Verts, OutwardCubeHasTheTablesTrianglesEachFacingOut) {
    // The table's faces in order: z = -1, z = 1, x = 1, y = 1, y = -1, x = -1. Counter-clockwise
    // seen from outside means the normal by the right-hand rule points along the face's axis, to
    // the side of its value.
    const struct {
        int axis;
        float value;
    } faces[6] = {{2, -1}, {2, 1}, {0, 1}, {1, 1}, {1, -1}, {0, -1}};
    const std::array<float, Verts::lenCube> out = Verts::outwardCube();
    for (int t = 0; t < 12; ++t) {
        const float* v = &out[static_cast<size_t>(9 * t)];
        const float* table = &Verts::cube[9 * t];
        // The same three corners, in any order.
        std::vector<std::array<float, 3>> got, want;
        for (int k = 0; k < 3; ++k) {
            got.push_back({v[3 * k], v[3 * k + 1], v[3 * k + 2]});
            want.push_back({table[3 * k], table[3 * k + 1], table[3 * k + 2]});
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "triangle " << t;
        float e1[3], e2[3];
        for (int d = 0; d < 3; ++d) {
            e1[d] = v[3 + d] - v[d];
            e2[d] = v[6 + d] - v[d];
        }
        const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        const int axis = faces[t / 2].axis;
        EXPECT_GT(normal[axis] * faces[t / 2].value, 0.0f) << "triangle " << t;
        EXPECT_EQ(normal[(axis + 1) % 3], 0.0f) << "triangle " << t;
        EXPECT_EQ(normal[(axis + 2) % 3], 0.0f) << "triangle " << t;
    }
}

TEST(Verts, UploadsFourBuffersAndLeavesTheCubeBound) {
    ensureGlContext();
    Verts verts;
    GLint bound = getInteger(GL_ARRAY_BUFFER_BINDING);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(verts.tunnel.size() / 3, 2160u);
    EXPECT_EQ(verts.tunnel2.size() / 3, 1794u);

    const struct {
        const GlBuffer* buffer;
        GLint bytes;
    } buffers[] = {
        {&verts.squareBuffer, 72}, {&verts.tunnelBuffer, 6480 * 4}, {&verts.tunnel2Buffer, 5382 * 4}, {&verts.cubeBuffer, 432}};
    std::set<GLint> names;
    for (const auto& b : buffers) {
        b.buffer->bind();
        names.insert(getInteger(GL_ARRAY_BUFFER_BINDING));
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, b.bytes);
    }
    EXPECT_EQ(names.size(), 4u);
    // The binding left by the constructor was the cube's: the last one bound above.
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), bound);
    verts.cubeBuffer.unbind();
}

TEST(Shaders, DefaultVertexShaderPassesThePositionThrough) {
    ensureGlContext();
    Shaders shaders;
    const GLuint id = shaders.defaultVertex.getId();
    GLint type = 0;
    glGetShaderiv(id, GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_VERTEX_SHADER);
    char source[512] = {};
    glGetShaderSource(id, sizeof source, nullptr, source);
    EXPECT_STREQ(source, "#version 100\n"
                         "precision mediump float;\n"
                         "attribute vec3 a_pos;\n"
                         "varying vec4 v_pos;\n"
                         "void main() {\n"
                         "  gl_Position = v_pos = vec4(a_pos, 1.0);\n"
                         "}\n");

    // v_pos runs from -1 to 1 across the target: as a colour, 0 to 1.
    GlProgram program(shaders.defaultVertex,
                      GlShader(GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nvarying vec4 v_pos;\n"
                                                   "void main() { gl_FragColor = vec4(v_pos.xy * 0.5 + 0.5, v_pos.zw); }\n"));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    program.use();
    GlVertexAttrib(program.getAttribLocation("a_pos"), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
    const struct {
        int x, y;
    } points[] = {{0, 0}, {959, 0}, {0, 539}, {959, 539}, {480, 270}};
    for (const auto& p : points) {
        Rgba pixel = readPixel(p.x, p.y);
        // Pixel centres: (x + 0.5) / 960 of the way across.
        EXPECT_NEAR(pixel[0], 255.0 * (p.x + 0.5) / TEST_GL_WIDTH, 1.0) << p.x << ", " << p.y;
        EXPECT_NEAR(pixel[1], 255.0 * (p.y + 0.5) / TEST_GL_HEIGHT, 1.0) << p.x << ", " << p.y;
        EXPECT_EQ(pixel[2], 0) << p.x << ", " << p.y; // z = 0
        EXPECT_EQ(pixel[3], 255) << p.x << ", " << p.y; // w = 1
    }
}
