#include "sky.h"

#include "demo.h"
#include "gl_vertex_attrib.h"

#include <GLES2/gl2.h>
#include <glm/gtc/type_ptr.hpp>

namespace {
// The clouds' noise is computed per texel, so the texture keeps its size at any picture size: a
// larger one would show other clouds, not sharper ones.
constexpr int _CLOUD_WIDTH = 96;
constexpr int _CLOUD_HEIGHT = 54;

// The wire tunnel's lines, in pixels of the 960 x 540 picture.
constexpr float _TUNNEL_LINE_WIDTH = 5.0f;

GlProgram tunnelLines(const Demo& demo) {
    if (WideLines::needed(_TUNNEL_LINE_WIDTH * demo.getPixelScale())) {
        return WideLines::loadProgram("tunnel.vert", "tunnel.frag");
    }
    return GlProgram::loadFromFiles("tunnel.vert", "tunnel.frag");
}

const char* const _skyUniformTracks[] = {
    "sky:sunpos.x", "sky:sunpos.y",                 //
    "sky:lcolor.r", "sky:lcolor.g", "sky:lcolor.b", //
    "sky:hcolor.r", "sky:hcolor.g", "sky:hcolor.b", //
    "sky:hccol.r",  "sky:hccol.g",  "sky:hccol.b",  //
    "sky:lccol.r",  "sky:lccol.g",  "sky:lccol.b",
};
} // namespace

ScSky::ScSky(const Demo& demo)
    : demo(demo), sky(Shader::loadFromFile(demo, "sky.frag")), rays(Shader::loadFromFile(demo, "rays.frag")),
      clouds(_CLOUD_WIDTH, _CLOUD_HEIGHT, GL_LUMINANCE, GL_LINEAR, GL_REPEAT, GL_TEXTURE_2D),
      cloudWorker(std::make_unique<CloudWorker>(clouds.getWidth(), clouds.getHeight())),
      pipeline(demo), tunnelProgram(tunnelLines(demo)),
      tunnelFrame(tunnelProgram),
      gainTrack(demo.getSyncTrack("sky:gain")), multTrack(demo.getSyncTrack("sky:mult")),
      cloudsXTrack(demo.getSyncTrack("sky:clouds.x")), cloudsZTrack(demo.getSyncTrack("sky:clouds.z")),
      tunnelAlphaTrack(demo.getSyncTrack("sky:tunnel.a")) {
    // The sky is smooth across: drawn at half the width, a sharp horizon and a sun whose disc
    // keeps its edge up and down, read back by the rays through the linear filter.
    pipeline.addStage(&sky, {2, 1, GL_LINEAR});
    pipeline.addStage(&rays);
    for (const char* track : _skyUniformTracks) {
        sky.addSyncTrack(track);
    }
    // The shafts need only the sun's position: a per-frame constant, not worth a texture read per pixel.
    rays.addSyncTrack("sky:sunpos.x");
    rays.addSyncTrack("sky:sunpos.y");

    tunnelProgram.use();
    glUniformMatrix4fv(tunnelProgram.getUniformLocation("u_projection"), 1, GL_FALSE,
                       glm::value_ptr(demo.getProjectionMatrix()));
    if (WideLines::needed(_TUNNEL_LINE_WIDTH * demo.getPixelScale())) {
        wideTunnel = std::make_unique<WideLines>(demo.getVerts().tunnel, tunnelProgram);
        return;
    }
    tunnelArray.recordBorrowed(demo.getVerts().tunnelBuffer); // Verts owns the geometry
    tunnelArray.recordBind(std::make_shared<GlVertexAttrib>(
        static_cast<GLuint>(tunnelProgram.getAttribLocation("a_pos")), 3, GL_FLOAT, GL_FALSE, 12, nullptr));
}

void ScSky::prepare() const {
    // The tracks are read here, on the main thread: the worker gets plain numbers only.
    cloudWorker->start({demo.getTime(), demo.getValue(cloudsXTrack), demo.getValue(cloudsZTrack),
                        demo.getValue(gainTrack), demo.getValue(multTrack)});
    cloudsStarted = true;
}

void ScSky::genClouds() const {
    if (!cloudsStarted) {
        prepare();
    }
    cloudsStarted = false;
    const unsigned char* bytes = cloudWorker->take();
    const int width = clouds.getWidth();
    const int height = clouds.getHeight();
    // The rows are packed one after another; the GL's default alignment of 4 only fits them when
    // the width is a multiple of 4.
    if (width % 4 != 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    clouds.setTexSubImage2D(0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
}

void ScSky::draw() const {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // The clouds stay on unit 4 for both stages (their u_t1); the pipeline only touches units 0 to 3.
    GlTexture::useUnit(4);
    clouds.bind();
    genClouds();
    pipeline.draw();

    glEnable(GL_BLEND);
    const float alpha = demo.getValue(tunnelAlphaTrack);
    if (alpha > 0.01f) {
        const float width = _TUNNEL_LINE_WIDTH * demo.getPixelScale();
        tunnelProgram.use();
        tunnelFrame.upload(demo);
        glUniform1f(tunnelProgram.getUniformLocation("u_tunnel_alpha"), alpha);
        if (wideTunnel) {
            wideTunnel->draw(width, demo.getWidth(), demo.getHeight());
            return;
        }
        glLineWidth(width);
        tunnelArray.bind();
        // The triangle list read two vertices at a time: three segments per quad.
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(demo.getVerts().tunnel.size() / 3));
        // Binds buffer 0: between draws no buffer stays bound.
        tunnelArray.unbind();
    }
}
