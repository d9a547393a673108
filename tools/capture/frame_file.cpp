#include "frame_file.h"

#include "file_writer.h"

#include <cstdio>
#include <stb_image_write.h>

std::string framePath(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return dir + "/" + name;
}

void flipToRgb(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& rgb) {
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* dst = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            src += 4;
            dst += 3;
        }
    }
}

namespace {

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

} // namespace

bool writeFramePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                   std::string& error) {
    // Encoded in memory first: stb_image_write's own file writer ignores failed writes and a failed
    // close, so a full disk would leave an empty or cut file behind and report success.
    std::string png;
    if (stbi_write_png_to_func(appendBytes, &png, width, height, 3, rgb.data(), width * 3) == 0) {
        error = "cannot encode " + path;
        return false;
    }
    // Written under a temporary name and renamed only when complete, so no frame is ever found
    // half-written under its final name.
    return writeFileAtomically(path, png, error);
}
