#include "shader.h"

#include "debug.h"
#include "demo.h"
#include "verts.h"

#include <GLES2/gl2.h>

std::string trackNameToBaseName(const std::string& trackName) {
    const size_t dot = trackName.rfind('.');
    return dot == std::string::npos ? trackName : trackName.substr(0, dot);
}

std::string trackNameToUniformName(const std::string& baseName) {
    std::string uniform = "u_" + baseName;
    for (size_t i = 2; i < uniform.size(); ++i) {
        if (uniform[i] == ':' || uniform[i] == '.') {
            uniform[i] = '_';
        }
    }
    return uniform;
}

Shader::Shader(const Demo& demo, const GlShader& fs)
    : demo(demo), fileName(fs.getFileName()), program(demo.getShaders().defaultVertex, fs),
      // A failed link leaves a_pos at -1; the GL then rejects the pointer and the draw shows nothing.
      // The offset is into the demo's square buffer, bound by draw.
      posAttrib(static_cast<GLuint>(program.getAttribLocation("a_pos")), 3, GL_FLOAT, GL_FALSE, 12, nullptr),
      frameUniforms(program) {
    msg("Shader::Shader(Demo const &demo, GlShader const &fs)");
    program.use();
    glUniform2f(program.getUniformLocation("u_resolution"), static_cast<float>(demo.getWidth()),
                static_cast<float>(demo.getHeight()));
    for (int i = 1; i <= 4; ++i) {
        glUniform1i(program.getUniformLocation("u_f" + std::to_string(i)), i - 1);
    }
    glUniform1i(program.getUniformLocation("u_t1"), 4);
    glUniform1i(program.getUniformLocation("u_t2"), 5);
    glUniform1i(program.getUniformLocation("u_t3"), 6);
    glUniform1i(program.getUniformLocation("u_t4"), 7);
    CHK();
}

// The temporary shader object lives until the delegated constructor has linked it.
Shader::Shader(const Demo& demo, const std::string& fragmentSource)
    : Shader(demo, GlShader(GL_FRAGMENT_SHADER, fragmentSource)) {}

Shader Shader::loadFromFile(const Demo& demo, const std::string& fileName) {
    msg("Shader::loadFromFile ", fileName);
    // The kind comes from the name: effect files end in .frag, so they are fragment shaders.
    const GlShader fs = GlShader::loadFromFile(fileName);
    return Shader(demo, fs);
}

void Shader::draw() const {
    program.use();
    // From the buffer, not client memory, which WebGL does not draw from.
    const GlBuffer& square = demo.getVerts().squareBuffer;
    square.bind();
    posAttrib.bind();
    frameUniforms.upload(demo);
    CHK();
    uploadSyncUniforms();
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
    square.unbind();
    CHK();
}

namespace {

// glUniform1fv to glUniform4fv (and the int forms) by component count: one vector each.
using FloatUpload = void(GL_APIENTRY*)(GLint, GLsizei, const GLfloat*);
using IntUpload = void(GL_APIENTRY*)(GLint, GLsizei, const GLint*);
const FloatUpload _FLOAT_UPLOADS[4] = {glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv};
const IntUpload _INT_UPLOADS[4] = {glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv};

// 1 to 4 values to the current program's uniform; false for any other count, with nothing sent.
template <class Value, class Upload>
bool uploadUniform(const Upload (&uploads)[4], GLint location, int size, const Value* values) {
    if (size < 1 || size > 4) {
        return false;
    }
    uploads[size - 1](location, 1, values);
    return true;
}

} // namespace

template <class Value, class Upload>
void Shader::setUniformKeepingProgram(const Upload (&uploads)[4], unsigned int location, int size,
                                      const Value* values, const char* sizeError) const {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    program.use();
    // Unsigned in, signed to the GL: a location of -1 passed through here is still ignored.
    if (!uploadUniform(uploads, static_cast<GLint>(location), size, values)) {
        die(sizeError);
    }
    glUseProgram(static_cast<GLuint>(previous));
    CHK();
}

void Shader::setUniform(unsigned int location, int size, const float* values) const {
    setUniformKeepingProgram(_FLOAT_UPLOADS, location, size, values,
                             "Shader::setUniform (float) invalid size");
}

void Shader::setUniform(unsigned int location, int size, const int* values) const {
    setUniformKeepingProgram(_INT_UPLOADS, location, size, values, "Shader::setUniform (int) invalid size");
}

void Shader::setUniform(const std::string& name, int size, const float* values) const {
    setUniform(static_cast<unsigned int>(program.getUniformLocation(name)), size, values);
}

void Shader::setUniform(const std::string& name, int size, const int* values) const {
    setUniform(static_cast<unsigned int>(program.getUniformLocation(name)), size, values);
}

void Shader::addSyncTrack(const std::string& trackName) {
    const std::string base = trackNameToBaseName(trackName);
    const std::string uniform = trackNameToUniformName(base);
    msg("Sync uniform ", uniform);
    auto found = syncUniforms.find(base);
    if (found != syncUniforms.end()) {
        msg("preexisiting ", base);
        SyncTrackUniform& entry = found->second;
        if (entry.size == 4) {
            die("Shader: SyncTrackUniform too many tracks per uniform.");
        }
        // The full name: each component is still a track of its own, read from its own file.
        entry.tracks[entry.size] = demo.getSyncTrack(trackName);
        ++entry.size;
        return;
    }
    const int location = program.getUniformLocation(uniform);
    msg("id: ", location);
    GLint linked = 0;
    glGetProgramiv(program.getId(), GL_LINK_STATUS, &linked);
    if (location < 0 && linked != 0) {
        // A program that did not link has no uniforms at all, which says nothing about names. The
        // track still loads and the uniform simply stays unset, but a misspelling on either side
        // would otherwise go unnoticed.
        demo.warn("warning: " + fileName + " has no active uniform " + uniform + " (track " + trackName +
                  " drives nothing)");
    }
    syncUniforms.emplace(
        base, SyncTrackUniform{{demo.getSyncTrack(trackName), nullptr, nullptr, nullptr}, 1, location});
}

void Shader::uploadSyncUniforms() const {
    int number = 0;
    for (const auto& [base, entry] : syncUniforms) {
        ++number;
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < entry.size && i < 4; ++i) {
            v[i] = demo.getValue(entry.tracks[i]);
        }
        if (!uploadUniform(_FLOAT_UPLOADS, entry.location, entry.size, v)) {
            die("Shader's sync track " + base + " has incorrect size!");
        }
        CHK_WITH(" track=", number, " (total=", syncUniforms.size(), ")");
    }
}
