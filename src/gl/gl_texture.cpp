#include "gl_texture.h"

#include "debug.h"
#include "file_reader.h"
#include "refusal.h"

#include <climits>
#include <cstdio>
#include <stb_image.h>
#include <vector>

namespace {
// Far above any texture the demo ships (a 4096 x 4096 RGBA PNG compresses to well under this), far
// below what would strain the memory of the machines it runs on.
constexpr size_t MAX_IMAGE_BYTES = 64 * MIB;

// Pixel format by the channel count stb_image reports.
const GLenum _FORMAT_LUT[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

} // namespace

GlTexture::GlTexture(GLenum target) : id(0), width(0), height(0), target(target) { glGenTextures(1, &id); }

GlTexture::GlTexture(int width, int height, GLenum format, GLint filter, GLint wrap, GLenum target)
    : GlTexture(target) {
    setTexImage2D(0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    setTexParameter(GL_TEXTURE_WRAP_S, wrap);
    setTexParameter(GL_TEXTURE_WRAP_T, wrap);
    setTexParameter(GL_TEXTURE_MIN_FILTER, filter);
    setTexParameter(GL_TEXTURE_MAG_FILTER, filter);
}

GlTexture::GlTexture(GlTexture&& other) noexcept
    : id(other.id), width(other.width), height(other.height), target(other.target) {
    other.id = 0;
}

GlTexture::~GlTexture() {
    if (id != 0) {
        glDeleteTextures(1, &id);
    }
}

void GlTexture::useUnit(unsigned unit) { glActiveTexture(GL_TEXTURE0 + unit); }

void GlTexture::bind() const { glBindTexture(target, id); }

void GlTexture::setTexImage2D(GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                              GLenum format, GLenum type, const void* pixels) {
    bind();
    glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    this->width = width;
    this->height = height;
}

void GlTexture::setTexSubImage2D(GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels) const {
    bind();
    glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void GlTexture::generateMipmap() {
    bind();
    glGenerateMipmap(target);
}

void GlTexture::setTexParameter(GLenum pname, GLint value) {
    bind();
    glTexParameteri(target, pname, value);
}

GlTexture::Image GlTexture::decodeImage(const unsigned char* bytes, size_t size) {
    Image image = {nullptr, 0, 0, 0, 0};
    // No bytes are no image; stb_image takes the length as an int.
    if (size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return image;
    }
    // The GL's texture origin is the lower left; stb_image starts at the top row. The setting is
    // global to stb_image and stays on.
    stbi_set_flip_vertically_on_load(1);
    image.pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &image.width, &image.height,
                                         &image.channels, 0);
    if (image.pixels != nullptr) {
        image.format = image.channels >= 0 && image.channels <= 4 ? _FORMAT_LUT[image.channels] : 0;
    }
    return image;
}

GlTexture GlTexture::loadFromFile(const std::string& filename, GLenum target) {
    GlTexture texture(target);
    texture.setTexParameter(GL_TEXTURE_WRAP_S, GL_REPEAT);
    texture.setTexParameter(GL_TEXTURE_WRAP_T, GL_REPEAT);
    texture.setTexParameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    texture.setTexParameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::string bytes;
    std::string error;
    if (!readWholeFile(filename, bytes, error, MAX_IMAGE_BYTES)) {
        refuseFile(filename, error, "Failed to load texture " + filename);
    }
    const Image image = decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (image.pixels == nullptr) {
        // stb_image's reason is a short phrase such as "unknown image type" or "bad png sig".
        const char* why = bytes.empty() ? "empty" : stbi_failure_reason();
        refuseFile(filename, std::string("not a readable image: ") + (why != nullptr ? why : "unknown"),
                   "Failed to load texture " + filename);
    }
    // Decoded rows are tightly packed whatever their length (a 5-pixel RGB row is 15 bytes).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture.setTexImage2D(0, static_cast<GLint>(image.format), image.width, image.height, 0, image.format,
                          GL_UNSIGNED_BYTE, image.pixels);
    stbi_image_free(image.pixels);
    return texture;
}

GLuint GlTexture::getId() const { return id; }

int GlTexture::getWidth() const { return width; }

int GlTexture::getHeight() const { return height; }
