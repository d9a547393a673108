#include "tunnel.h"

#include "demo.h"
#include "gl_vertex_attrib.h"

#include <GLES2/gl2.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>

namespace {
std::shared_ptr<const Bindable> positionOf(const GlProgram& program) {
    return std::make_shared<GlVertexAttrib>(static_cast<GLuint>(program.getAttribLocation("a_pos")), 3,
                                            GL_FLOAT, GL_FALSE, 12, nullptr);
}

void setProjection(const GlProgram& program, const glm::mat4& projection) {
    program.use();
    glUniformMatrix4fv(program.getUniformLocation("u_projection"), 1, GL_FALSE, glm::value_ptr(projection));
}
} // namespace

ScTunnel::TunnelRenderer::TunnelRenderer(const Demo& demo)
    : demo(demo), tunnelProgram(GlProgram::loadFromFiles("tunnel2.vert", "tunnel2.frag")),
      tunnelFrame(tunnelProgram),
      cubeProgram(GlProgram::loadFromFiles("cube.vert", "cube.frag")),
      ball1XTrack(demo.getSyncTrack("tunnel:ball1.x")), ball1YTrack(demo.getSyncTrack("tunnel:ball1.y")),
      ballRTrack(demo.getSyncTrack("tunnel:ball.r")), cubeRotXTrack(demo.getSyncTrack("tunnel:cube_rot.x")),
      cubeRotYTrack(demo.getSyncTrack("tunnel:cube_rot.y")),
      rotationLoc(cubeProgram.getUniformLocation("u_rotation")),
      translationLoc(cubeProgram.getUniformLocation("u_translation")),
      dfLoc(cubeProgram.getUniformLocation("u_df")) {
    const Verts& verts = demo.getVerts();
    setProjection(tunnelProgram, demo.getProjectionMatrix());
    tunnelArray.recordBorrowed(verts.tunnel2Buffer); // Verts owns the geometry
    tunnelArray.recordBind(positionOf(tunnelProgram));
    setProjection(cubeProgram, demo.getProjectionMatrix());
    cubeArray.recordBorrowed(verts.cubeBuffer);
    cubeArray.recordBind(positionOf(cubeProgram));
}

void ScTunnel::TunnelRenderer::draw() const {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // seen from inside the tunnel no face hides another: culling saves nothing
    tunnelProgram.use();
    tunnelFrame.upload(demo);
    tunnelArray.bind();
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(demo.getVerts().tunnel2.size() / 3));
    tunnelArray.unbind();

    // The cubes are depth-tested among themselves only: the tunnel never hides them.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawMetacubes();
}

void ScTunnel::TunnelRenderer::drawMetacubes() const {
    cubeProgram.use();
    const glm::mat4 rotation = cubeRotation(demo.getValue(cubeRotXTrack), demo.getValue(cubeRotYTrack));
    glUniformMatrix4fv(rotationLoc, 1, GL_FALSE, glm::value_ptr(rotation));

    // Tracks and treble hold one value per frame, so they are read once for the whole walk.
    Metacubes found = findMetacubes(demo.getValue(ball1XTrack), demo.getValue(ball1YTrack),
                                    demo.getValue(ballRTrack), demo.getFftTreble());
    sortFrontToBack(found, rotation);
    // One binding of the cube's buffer serves every draw: only the uniforms change between them.
    cubeArray.bind();
    // The cube buffer's faces all turn counter-clockwise towards a viewer outside: the faces turned
    // away are hidden by the cube itself and need no shading.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    for (int i = 0; i < found.count; ++i) {
        const Metacube& cube = found.cells[static_cast<size_t>(i)];
        const glm::mat4 translation = glm::translate(glm::mat4(1), cube.translation);
        glUniformMatrix4fv(translationLoc, 1, GL_FALSE, glm::value_ptr(translation));
        glUniform1f(dfLoc, cube.df);
        glDrawArrays(GL_TRIANGLES, 0, Verts::lenCube / 3);
    }
    glDisable(GL_CULL_FACE);
    cubeArray.unbind(); // buffer 0 again: between draws no buffer stays bound
}

ScTunnel::ScTunnel(const Demo& demo)
    : demo(demo), renderer(demo), gauss(Shader::loadFromFile(demo, "gaussxy.frag")),
      post(Shader::loadFromFile(demo, "tunnelpost.frag")), pipeline(demo) {
    pipeline.addStage(&renderer);
    pipeline.addStage(&gauss);
    pipeline.addStage(&post);
}

void ScTunnel::draw() const {
    pipeline.draw();
}
