// The tunnel scene: the shared 23-segment tunnel as solid triangles with a grid of metacubes over
// it, placed where a ball-shaped field steered by tracks and the treble is at or below zero, then
// "gaussxy.frag" and "tunnelpost.frag" through a three-stage pipeline. The field walk and the cube
// rotation are pure functions of their own (metacubes.h); the scenes are for the main thread only.
#pragma once

#include "bind_array.h"
#include "drawable.h"
#include "frame_uniforms.h"
#include "gl_program.h"
#include "metacubes.h"
#include "pipeline.h"
#include "shader.h"


class Demo;
struct sync_track;

class ScTunnel : public Drawable {
  public:
    // The pipeline's first stage: the tunnel, then the metacubes depth-tested over it.
    class TunnelRenderer : public Drawable {
      public:
        explicit TunnelRenderer(const Demo& demo);
        TunnelRenderer(const TunnelRenderer&) = delete;
        TunnelRenderer& operator=(const TunnelRenderer&) = delete;

        void draw() const override;           // into the bound framebuffer; leaves the depth test on
        void drawMetacubes() const;           // the field of this frame's tracks and treble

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
