// One captured frame as a picture file: the GL read-back (RGBA, bottom row first) turned into RGB
// rows from the top, and written as a PNG through stb_image_write. No GL here. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "DIR/frame_00042.png" for frame 42; at least five digits, more when the number needs them.
std::string framePath(const std::string& dir, int frame);

// rgb (resized to width * height * 3) gets the picture of rgba with the rows flipped: GL's first
// row is the bottom of the picture, a file's first row its top.
void flipToRgb(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& rgb);

// Writes width x height RGB rows, top first, as a PNG, through a temporary file beside it renamed
// to path once every write, the sync and the close succeeded; otherwise false, no file under either
// name, and error "cannot write <path>: <system's reason>".
bool writeFramePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                   std::string& error);
