// The test scene: "fs.frag" with u_test fed by the track "test", drawn on a real headless context.
#include "demo_fixture.h"

#include "gl_context.h"
#include "gl_framebuffer.h"
#include "test.h"

namespace {
const char _fs[] = "#version 100\n"
                   "precision highp float;\n"
                   "uniform float u_test;\n"
                   "void main() { gl_FragColor = vec4(u_test, 0.0, 0.0, 1.0); }\n";

class ScTestTest : public DemoTest {
  protected:
    void SetUp() override { folder.writeFile("fs.frag", _fs); }
};

// Draws the scene into a fresh RGBA8 target and reads a pixel; units and textures are untouched.
Rgba drawn(const ScTest& scene, const GlFramebuffer& target) {
    glBindBuffer(GL_ARRAY_BUFFER, 0); // the square is read from client memory
    target.bind();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLint unit = getInteger(GL_ACTIVE_TEXTURE);
    const GLint texture = getInteger(GL_TEXTURE_BINDING_2D);
    scene.draw();
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), unit);
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), texture);
    return readPixel(480, 270);
}
} // namespace

TEST_F(ScTestTest, TrackTestKeyedToOneGivesOneInEveryFrame) {
    folder.writeTrack("test", {{0, 1.0f, 0}});
    Demo& d = startDemo();
    ScTest scene(d);
    GlFramebuffer target(d.getWidth(), d.getHeight());
    for (float time : {0.0f, 2.5f, 100.0f}) {
        d.updateAt(time);
        EXPECT_EQ(drawn(scene, target), (Rgba{255, 0, 0, 255})) << time;
        // A second draw in the same frame gives the same picture.
        const std::vector<uint8_t> once = readPicture();
        scene.draw();
        EXPECT_TRUE(readPicture() == once) << time;
    }
}

TEST_F(ScTestTest, WithoutATrackFileTestIsZero) {
    Demo& d = startDemo();
    ScTest scene(d);
    GlFramebuffer target(d.getWidth(), d.getHeight());
    EXPECT_EQ(drawn(scene, target), (Rgba{0, 0, 0, 255}));
}
