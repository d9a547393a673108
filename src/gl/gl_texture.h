// One GL texture object: storage, whole or partial uploads, parameters, binding to a unit, and
// loading an image file through stb_image. Every configuring call binds the texture on the active
// unit and leaves it bound. Not a Bindable. GL thread only, except decodeImage, which makes no GL
// call (but shares stb_image's global flip setting).
#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <string>

class GlTexture {
  public:
    explicit GlTexture(GLenum target); // a name without storage; size 0 x 0
    // Storage of width x height without content, format as both internal and pixel format, one
    // byte per channel; one filter for minifying and magnifying, one wrap for s and t.
    GlTexture(int width, int height, GLenum format, GLint filter, GLint wrap, GLenum target);
    GlTexture(GlTexture&& other) noexcept; // leaves other empty (name 0)
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    ~GlTexture();

    static void useUnit(unsigned unit); // the unit that the next bind affects
    void bind() const;
    void setTexImage2D(GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void* pixels); // records the size
    void setTexSubImage2D(GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pixels) const; // size unchanged
    void generateMipmap();
    void setTexParameter(GLenum pname, GLint value);

    // Keeps the file's channel count; rows are flipped so the picture's top is at t = 1. Ends the
    // program when the file cannot be read or decoded.
    static GlTexture loadFromFile(const std::string& filename, GLenum target);

    // An image as loadFromFile uploads it: bottom row first, the file's own channel count, tightly
    // packed rows. The pixels belong to the caller, who releases them with stbi_image_free.
    struct Image {
        unsigned char* pixels; // null when the bytes are no image stb_image can decode
        int width;
        int height;
        int channels;
        GLenum format; // pixel format for the channel count
    };
    // The decoding step of loadFromFile, on an image file's bytes in memory.
    static Image decodeImage(const unsigned char* bytes, size_t size);

    GLuint getId() const;
    int getWidth() const;
    int getHeight() const;

  private:
    GLuint id;
    int width;
    int height;
    GLenum target;
};
