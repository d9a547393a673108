// The tunnel scene: the shared 23-segment tunnel as solid triangles with a grid of metacubes over
// it, placed where a ball-shaped field steered by tracks and the treble is at or below zero, then
// "gaussxy.frag" and "tunnelpost.frag" through a three-stage pipeline. The field walk and the cube
// rotation are pure functions below; the scenes are for the main thread only.
#pragma once

#include "bind_array.h"
#include "drawable.h"
#include "frame_uniforms.h"
#include "gl_program.h"
#include "pipeline.h"
#include "shader.h"

#include <array>
#include <glm/glm.hpp>

class Demo;
struct sync_track;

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

class ScTunnel : public Drawable {
  public:
    // The pipeline's first stage: the tunnel, then the metacubes depth-tested over it.
    class TunnelRenderer : public Drawable {
      public:
        explicit TunnelRenderer(const Demo& demo);
        TunnelRenderer(const TunnelRenderer&) = delete;
        TunnelRenderer& operator=(const TunnelRenderer&) = delete;

        void draw() const override;           // into the bound framebuffer; leaves the depth test on
        void drawMetacubes(float time) const; // the field does not use the time

      private:
        const Demo& demo;
        GlProgram tunnelProgram;
        FrameUniforms tunnelFrame;
        BindArray tunnelArray;
        GlProgram cubeProgram;
        BindArray cubeArray;
        const sync_track* ball1XTrack;
        const sync_track* ball1YTrack;
        const sync_track* ballRTrack;
        const sync_track* cubeRotXTrack;
        const sync_track* cubeRotYTrack;
        int rotationLoc;
        int translationLoc;
        int dfLoc;
    };

    explicit ScTunnel(const Demo& demo);
    ScTunnel(const ScTunnel&) = delete; // the pipeline points at the members
    ScTunnel& operator=(const ScTunnel&) = delete;

    void draw() const override; // the pipeline, into the framebuffer bound by the caller

  private:
    const Demo& demo;
    TunnelRenderer renderer;
    Shader gauss;
    Shader post;
    Pipeline pipeline; // renderer, gauss, post
};
