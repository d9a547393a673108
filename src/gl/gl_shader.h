// One GL shader object: given its GLSL source once, compiled once; a compile failure ends the
// program with the source and the GL's log (and the log's readable form on standard error). Can read a source
// file whole and pick the kind from its name. Does not link or attach: programs do. GL thread only.
#pragma once

#include <GLES2/gl2.h>
#include <string>

class GlShader {
  public:
    explicit GlShader(GLenum type); // an empty shader object, no source
    GlShader(GLenum type, const std::string& source);      // sets the source and compiles it
    // The same, naming the file the source came from in the compile error's readable form.
    GlShader(GLenum type, const std::string& source, const std::string& fileName);
    GlShader(GLenum type, int count, const char** strings); // each string runs to its NUL
    GlShader(GlShader&& other) noexcept;                    // leaves other empty (name 0)
    GlShader(const GlShader&) = delete;
    GlShader& operator=(const GlShader&) = delete;
    ~GlShader();

    void setSource(int count, const char** strings);
    // text only for the error message; dies on failure, after the readable form of the log (the file
    // named, each error with its source line) on standard error.
    GLint compile(const std::string& text);
    GLuint getId() const;
    const std::string& getFileName() const { return fileName; } // "built-in shader" when not from a file

    // The type that picks the kind from the file name (see loadFromFile below).
    static constexpr GLenum KIND_FROM_NAME = 0xFFFFFFFF;

    // type KIND_FROM_NAME picks the kind from the character after the name's last '.': 'v' or 'V'
    // makes a vertex shader, anything else a fragment shader.
    static GlShader loadFromFile(const std::string& filename, GLenum type);
    static GlShader loadFromFile(const std::string& filename) {
        return loadFromFile(filename, KIND_FROM_NAME);
    }

  private:
    GLuint id;
    GLenum type;
    std::string fileName; // where the source came from, for error messages
};
