// Fuzz target: any bytes as an image file, through the decoding step that GlTexture::loadFromFile
// uses (no GL needed). What decodes must have one to four channels with their pixel format, and as
// many pixel bytes as its size says. fuzz/run caps single allocations for this target (see there).
#include "gl_texture.h"
#include "outcome_features.h"

#include <cstdint>
#include <cstdlib>
#include <stb_image.h>

namespace {

const GLenum _FORMATS[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes name the format; what the decoder says or gives back tells how far it got.
    const uint32_t format = size >= 2 ? static_cast<uint32_t>(data[0]) << 8 | data[1] : 0;
    const GlTexture::Image image = GlTexture::decodeImage(data, size);
    if (image.pixels == nullptr) {
        addFeature(mixFeature(format, hashText(stbi_failure_reason())));
        return 0;
    }
    addFeature(mixFeature(mixFeature(mixFeature(format, bucket(image.width)), bucket(image.height)),
                          static_cast<uint32_t>(image.channels)));
    addFeature(mixFeature(format, static_cast<uint32_t>(stbi_is_16_bit_from_memory(data, static_cast<int>(size)))));
    // A header without pixels ("P6\n") decodes as a picture of 0 x 0: odd, but harmless.
    if (image.width < 0 || image.height < 0 || image.channels < 1 || image.channels > 4 ||
        image.format != _FORMATS[image.channels]) {
        std::abort();
    }
    // Touching the first and the last byte lets the address sanitizer check the buffer's size.
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                         static_cast<size_t>(image.channels);
    if (bytes > 0) {
        volatile unsigned char sink = image.pixels[0];
        sink = image.pixels[bytes - 1];
        (void)sink;
    }
    stbi_image_free(image.pixels);
    return 0;
}
