// One GL program linked from a vertex and a fragment shader, with every active uniform and
// attribute recorded by name right after linking, so lookups never query the GL. A failed link is
// not fatal and says nothing: lookups then give -1. GL thread only.
#pragma once

#include "gl_shader.h"

#include <GLES2/gl2.h>
#include <map>
#include <string>

class GlProgram {
  public:
    GlProgram(); // an empty program object, nothing attached
    GlProgram(const GlShader& vs, const GlShader& fs); // attaches both and links
    GlProgram(GlProgram&& other) noexcept;             // leaves other empty (name 0)
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    ~GlProgram();

    void attachShader(const GlShader& shader);
    GLint link(); // link status, 0 on failure; fills both tables either way
    void use() const;
    GLuint getId() const;
    GLint getAttribLocation(const std::string& name) const;  // -1 when not active
    GLint getUniformLocation(const std::string& name) const; // -1 when not active; arrays under the GL's name

    // The first file as the vertex shader, the second as the fragment shader, whatever their names.
    static GlProgram loadFromFiles(const std::string& vertexFile, const std::string& fragmentFile);

  private:
    GLuint id;
    std::map<std::string, GLint> uniforms;
    std::map<std::string, GLint> attributes;
};
