// One GL shader object: given its GLSL source once, compiled once; a compile failure ends the
// program with the source and the GL's log. Can read a source file whole and pick the kind from its
// name. Does not link or attach: programs do. GL thread only.
#pragma once

#include <GLES2/gl2.h>
#include <string>

class GlShader {
  public:
    explicit GlShader(GLenum type); // an empty shader object, no source
    GlShader(GLenum type, const std::string& source);      // sets the source and compiles it
    GlShader(GLenum type, int count, const char** strings); // each string runs to its NUL
    GlShader(GlShader&& other) noexcept;                    // leaves other empty (name 0)
    GlShader(const GlShader&) = delete;
    GlShader& operator=(const GlShader&) = delete;
    ~GlShader();

    void setSource(int count, const char** strings);
    GLint compile(const std::string& text); // text only for the error message; dies on failure
    GLuint getId() const;

    // The type that picks the kind from the file name (see loadFromFile below).
    static constexpr GLenum KIND_FROM_NAME = 0xFFFFFFFF;

    // type KIND_FROM_NAME picks the kind from the character after the name's last '.': 'v' or 'V'
    // makes a vertex shader, anything else a fragment shader.
    static GlShader loadFromFile(const std::string& filename, GLenum type);
    static GlShader loadFromFile(const std::string& filename) { return loadFromFile(filename, KIND_FROM_NAME); }

  private:
    GLuint id;
    GLenum type;
};
