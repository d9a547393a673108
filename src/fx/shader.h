// The effect shader: one fragment shader drawn over the full-screen square with the default vertex
// shader, fed with time, spectrum levels, resolution, sampler units and sync-track values. It binds
// no texture and no framebuffer and sets no blend or depth state: those are the caller's. GL thread only.
#pragma once

#include "drawable.h"
#include "frame_uniforms.h"
#include "gl_program.h"
#include "gl_shader.h"
#include "gl_vertex_attrib.h"

#include <map>
#include <string>

class Demo;
struct sync_track;

// Base name of a track: the name up to its last '.', or the whole name without one.
std::string trackNameToBaseName(const std::string& trackName);
// Uniform fed by a base name: "u_" and the base with every ':' and '.' turned into '_'.
std::string trackNameToUniformName(const std::string& baseName);

class Shader : public Drawable {
  public:
    // Up to four tracks feeding the components of one uniform, in the order they were added.
    struct SyncTrackUniform {
        const sync_track* tracks[4];
        int size;     // tracks in use, also the uniform's component count
        int location; // -1 when the program has no such active uniform
    };

    // Links fs with the default vertex shader, then sets u_resolution and the sampler units on the
    // program, which stays current.
    Shader(const Demo& demo, const GlShader& fs);
    Shader(const Demo& demo, const std::string& fragmentSource);
    Shader(Shader&& other) = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    static Shader loadFromFile(const Demo& demo, const std::string& fileName);

    void draw() const override; // leaves the program current and the a_pos array enabled

    // Upload 1 to 4 values to a uniform of this program, whatever program is current; that program
    // is current again afterwards. Any other size ends the program. The demo's own uniforms all come
    // from the frame and the tracks; these are kept for a uniform set by hand, which only the tests
    // do.
    void setUniform(unsigned int location, int size, const float* values) const;
    void setUniform(unsigned int location, int size, const int* values) const;
    void setUniform(const std::string& name, int size, const float* values) const;
    void setUniform(const std::string& name, int size, const int* values) const;

    // Adds the track as the next component of the uniform its name maps to. A uniform the program
    // does not have is reported once on standard error, naming the track, the uniform and the file.
    void addSyncTrack(const std::string& trackName);
    // The tracks' current values to their uniforms, in byte-wise order of the base names; draw
    // does it with the program current.
    void uploadSyncUniforms() const;

  private:
    template <class Value, class Upload>
    void setUniformKeepingProgram(const Upload (&uploads)[4], unsigned int location, int size,
                                  const Value* values, const char* sizeError) const;

    const Demo& demo;
    std::string fileName; // of the fragment shader, for warnings
    GlProgram program;
    GlVertexAttrib posAttrib;
    FrameUniforms frameUniforms;
    std::map<std::string, SyncTrackUniform> syncUniforms;
};
