// The sky scene: turbulence clouds regenerated on the CPU every frame (on the cloud worker), drawn through
// "sky.frag" and "rays.frag" in a pipeline, and the shared 12-segment tunnel as blended wire-frame lines when
// "sky:tunnel.a" asks for it. It restores no GL state it changes. Main thread only.
#pragma once

#include "bind_array.h"
#include "cloud_worker.h"
#include "drawable.h"
#include "frame_uniforms.h"
#include "gl_program.h"
#include "gl_texture.h"
#include "pipeline.h"
#include "shader.h"
#include "wide_lines.h"

#include <memory>

class Demo;
struct sync_track;

class ScSky : public Drawable {
  public:
    explicit ScSky(const Demo& demo); // needs the GL context and the track device
    ScSky(const ScSky&) = delete;     // the pipeline points at the members
    ScSky& operator=(const ScSky&) = delete;

    void prepare() const override; // starts this frame's clouds on the cloud worker
    void draw() const override;
    // Takes the clouds started by prepare (or computes them now) and uploads them through the
    // active texture unit.
    void genClouds() const;
    const unsigned char* getCloudData() const {
        return cloudWorker->bytes();
    } // byte y * width + x is texel (x, y)

  private:
    const Demo& demo;
    Shader sky;
    Shader rays;
    GlTexture clouds; // a tenth of the demo's size in each direction, GL_LUMINANCE
    std::unique_ptr<CloudWorker> cloudWorker;
    mutable bool cloudsStarted = false; // prepare ran since the last upload
    Pipeline pipeline; // sky, then rays
    GlProgram tunnelProgram; // wrapped for WideLines where the GL's lines are too narrow
    FrameUniforms tunnelFrame;
    BindArray tunnelArray;                 // the GL's own lines
    std::unique_ptr<WideLines> wideTunnel; // or quads, where the GL's lines are too narrow (WebGL)
    const sync_track* gainTrack;
    const sync_track* multTrack;
    const sync_track* cloudsXTrack;
    const sync_track* cloudsZTrack;
    const sync_track* tunnelAlphaTrack;
};
