// GlTexture against a real headless GLES2 context: images loaded through stb_image with their rows
// intact, upright and in the format of their channel count, partial uploads, and the fatal
// unreadable file (in a child). Textures are checked by drawing them over the whole target.
#include "child_mode.h"
#include "gl_context.h"
#include "gl_program.h"
#include "gl_texture.h"
#include "gl_vertex_attrib.h"
#include "process.h"
#include "verts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <vector>

namespace {
// The child loads the image file it was given.
const int _glChild = childMode("VELKRA_GL_CHILD", [](const std::string& file) {
    ensureGlContext();
    GlTexture::loadFromFile(file, GL_TEXTURE_2D);
});

// Draws the texture on the given unit over the whole target, texture (0, 0) at the lower left.
void drawTexture(unsigned unit) {
    static GlProgram program(GlShader(GL_VERTEX_SHADER, "#version 100\n"
                                                        "attribute vec3 a_pos;\n"
                                                        "varying vec2 v_uv;\n"
                                                        "void main() {\n"
                                                        "  v_uv = a_pos.xy * 0.5 + 0.5;\n"
                                                        "  gl_Position = vec4(a_pos, 1.0);\n"
                                                        "}\n"),
                             GlShader(GL_FRAGMENT_SHADER, "#version 100\n"
                                                          "precision mediump float;\n"
                                                          "uniform sampler2D u_tex;\n"
                                                          "varying vec2 v_uv;\n"
                                                          "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n"));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    program.use();
    glUniform1i(program.getUniformLocation("u_tex"), static_cast<GLint>(unit));
    GlVertexAttrib(program.getAttribLocation("a_pos"), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
}

// The drawn texel in column x and row y of a picture of width w and height h, row 0 at the top.
Rgba texelOnScreen(int x, int y, int w, int h) {
    return readPixel((2 * x + 1) * TEST_GL_WIDTH / (2 * w), (2 * (h - 1 - y) + 1) * TEST_GL_HEIGHT / (2 * h));
}

} // namespace

TEST(GlTexture, LoadsImagesUprightWithIntactRowsAndTheirChannelFormat) {
    ensureGlContext();
    TempDir dir;
    // 5 x 3 pictures: rows of 5, 10, 15 and 20 bytes, so only an unpack alignment of 1 keeps them
    // intact. Every byte differs with its column, row and channel.
    const int w = 5, h = 3;
    for (int channels = 1; channels <= 4; ++channels) {
        std::vector<unsigned char> bytes;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < channels; ++c) {
                    bytes.push_back(static_cast<unsigned char>(20 + 40 * x + 9 * y + 3 * c));
                }
            }
        }
        std::string file = dir.file("picture" + std::to_string(channels) + ".png");
        ASSERT_NE(stbi_write_png(file.c_str(), w, h, channels, bytes.data(), w * channels), 0);

        GlTexture texture = GlTexture::loadFromFile(file, GL_TEXTURE_2D);
        EXPECT_EQ(texture.getWidth(), w);
        EXPECT_EQ(texture.getHeight(), h);
        GlTexture::useUnit(0);
        texture.bind();
        drawTexture(0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &bytes[(y * w + x) * channels];
                // What each format samples as: luminance fills r, g and b; a missing alpha is 1.
                Rgba expected;
                switch (channels) {
                case 1: expected = {p[0], p[0], p[0], 255}; break;
                case 2: expected = {p[0], p[0], p[0], p[1]}; break;
                case 3: expected = {p[0], p[1], p[2], 255}; break;
                default: expected = {p[0], p[1], p[2], p[3]}; break;
                }
                Rgba drawn = texelOnScreen(x, y, w, h);
                EXPECT_EQ(drawn, expected) << channels << " channels, column " << x << " row " << y << " from the top: "
                                           << toString(drawn) << " instead of " << toString(expected);
            }
        }
    }
}

TEST(GlTexture, SubImageChangesOnlyItsRegionAndKeepsTheSize) {
    ensureGlContext();
    GlTexture empty(GL_TEXTURE_2D);
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    empty.setTexImage2D(0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(empty.getWidth(), 3);
    EXPECT_EQ(empty.getHeight(), 2);

    GlTexture texture(4, 4, GL_RGBA, GL_NEAREST, GL_REPEAT, GL_TEXTURE_2D);
    EXPECT_EQ(texture.getWidth(), 4);
    EXPECT_EQ(texture.getHeight(), 4);
    std::vector<unsigned char> red(4 * 4 * 4), blue(2 * 2 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255, red[i + 3] = 255;
    }
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255, blue[i + 3] = 255;
    }
    texture.setTexSubImage2D(0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    texture.setTexSubImage2D(0, 1, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, blue.data());
    EXPECT_EQ(texture.getWidth(), 4);
    EXPECT_EQ(texture.getHeight(), 4);

    // On a unit of its own: useUnit picks where bind lands.
    GlTexture::useUnit(5);
    texture.bind();
    GlTexture::useUnit(0);
    empty.bind();
    drawTexture(5);
    for (int t = 0; t < 4; ++t) {
        for (int s = 0; s < 4; ++s) {
            bool inRegion = s >= 1 && s <= 2 && t >= 2;
            Rgba expected = inRegion ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255};
            // Texture row t counts from the bottom here, as the GL does.
            EXPECT_EQ(texelOnScreen(s, 3 - t, 4, 4), expected) << "s " << s << " t " << t;
        }
    }
}

TEST(GlTexture, UnreadableImageEndsTheProgram) {
    TempDir dir;
    writeFile(dir.file("broken.png"), "not an image at all");
    writeFile(dir.file("empty.png"), "");
    std::filesystem::create_directory(dir.file("folder.png"));
    for (const std::string& file :
         {dir.file("missing.png"), dir.file("broken.png"), dir.file("empty.png"), dir.file("folder.png")}) {
        ProcessResult r = runAsChild("", {{"VELKRA_GL_CHILD", file}});
        EXPECT_EQ(r.exitCode, 1) << file;
        EXPECT_EQ(r.out, "Failed to load texture " + file + "\n");
    }
}
