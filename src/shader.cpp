/*
 * Links a fragment shader with the demo's shared vertex shader and draws it over one square,
 * feeding it time, audio levels and track values. Construction looks up locations and sets the
 * uniforms that stay constant; tracks are then registered one by one and grouped into vector
 * uniforms. Each draw makes the program current, uploads the changing values and issues the
 * triangles. The setters can be called between draws, as they put the previously current program
 * back.
 */
#include "shader.h"

#include "debug.h"
#include "demo.h"
#include "verts.h"

#include <GLES2/gl2.h>

// Cuts at the last dot, so "sky:sunpos.x" and "sky:sunpos.y" share the base "sky:sunpos"; a name
// without a dot, such as "test", is its own base.
std::string trackNameToBaseName(const std::string& trackName) {
    const size_t dot = trackName.rfind('.');
    return dot == std::string::npos ? trackName : trackName.substr(0, dot);
}

// Expects the base name: "sky:sunpos" gives "u_sky_sunpos", whereas the full track name would keep
// its component as "_x". The loop starts at 2 to skip the prefix.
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
    : demo(demo), program(demo.getShaders().defaultVertex, fs),
      // A failed link leaves a_pos at -1; the GL then rejects the pointer and the draw shows nothing.
      posAttrib(static_cast<GLuint>(program.getAttribLocation("a_pos")), 3, GL_FLOAT, GL_FALSE, 12, Verts::square),
      timeLocation(program.getUniformLocation("u_time")), fftBassLocation(program.getUniformLocation("u_fft_bass")),
      fftTrebleLocation(program.getUniformLocation("u_fft_treble")) {
    msg("Shader::Shader(Demo const &demo, GlShader const &fs)");
    // glUniform calls write to the current program, so this must come before them.
    program.use();
    // Set only here: draw does not refresh the resolution.
    glUniform2f(program.getUniformLocation("u_resolution"), static_cast<float>(demo.getWidth()),
                static_cast<float>(demo.getHeight()));
    // Samplers hold texture unit numbers: u_f1 to u_f4 read units 0 to 3, and u_t1 to u_t4 below
    // read units 4 to 7.
    for (int i = 1; i <= 4; ++i) {
        glUniform1i(program.getUniformLocation("u_f" + std::to_string(i)), i - 1);
    }
    glUniform1i(program.getUniformLocation("u_t1"), 4);
    glUniform1i(program.getUniformLocation("u_t2"), 5);
    glUniform1i(program.getUniformLocation("u_t3"), 6);
    glUniform1i(program.getUniformLocation("u_t4"), 7);
    chk("src/shader", __LINE__);
}

// The temporary shader object lives until the delegated constructor has linked it.
Shader::Shader(const Demo& demo, const std::string& fragmentSource)
    : Shader(demo, GlShader(GL_FRAGMENT_SHADER, fragmentSource)) {}

Shader Shader::loadFromFile(const Demo& demo, const std::string& fileName) {
    msg("Shader::loadFromFile " + fileName);
    // The kind comes from the name: effect files end in .frag, so they are fragment shaders.
    const GlShader fs = GlShader::loadFromFile(fileName, 0xFFFFFFFF);
    return Shader(demo, fs);
}

// Leaves this program current, unlike setUniform.
void Shader::draw() const {
    program.use();
    posAttrib.bind();
    glUniform1f(timeLocation, demo.getTime());
    glUniform1f(fftBassLocation, demo.getFftBass());
    glUniform1f(fftTrebleLocation, demo.getFftTreble());
    chk("src/shader", __LINE__);
    uploadSyncUniforms();
    // Three floats make one vertex, hence the division by 3.
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
    chk("src/shader", __LINE__);
}

// The values array must hold at least size elements, and size must match the uniform's declared
// type, or the GL rejects the upload.
void Shader::setUniform(unsigned int location, int size, const float* values) const {
    // Remembered so that a call made while another program is in use does not disturb its later
    // uniforms and draws.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    program.use();
    // Unsigned in, signed to the GL: a location of -1 passed through here is still ignored.
    const GLint at = static_cast<GLint>(location);
    switch (size) {
    case 1:
        glUniform1f(at, values[0]);
        break;
    case 2:
        glUniform2f(at, values[0], values[1]);
        break;
    case 3:
        glUniform3f(at, values[0], values[1], values[2]);
        break;
    case 4:
        glUniform4f(at, values[0], values[1], values[2], values[3]);
        break;
    default:
        die("Shader::setUniform (float) invalid size");
    }
    glUseProgram(static_cast<GLuint>(previous));
    chk("src/shader", __LINE__);
}

// Integer uniforms and samplers need this overload, because the GL refuses float uploads to them.
void Shader::setUniform(unsigned int location, int size, const int* values) const {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    program.use();
    const GLint at = static_cast<GLint>(location);
    switch (size) {
    case 1:
        glUniform1i(at, values[0]);
        break;
    case 2:
        glUniform2i(at, values[0], values[1]);
        break;
    case 3:
        glUniform3i(at, values[0], values[1], values[2]);
        break;
    case 4:
        glUniform4i(at, values[0], values[1], values[2], values[3]);
        break;
    default:
        die("Shader::setUniform (int) invalid size");
    }
    glUseProgram(static_cast<GLuint>(previous));
    chk("src/shader", __LINE__);
}

// The name is looked up as given, on every call, with no "u_" added.
void Shader::setUniform(const std::string& name, int size, const float* values) const {
    setUniform(static_cast<unsigned int>(program.getUniformLocation(name)), size, values);
}

void Shader::setUniform(const std::string& name, int size, const int* values) const {
    setUniform(static_cast<unsigned int>(program.getUniformLocation(name)), size, values);
}

// Components fill in call order, not by suffix: adding "sky:lcolor.r", ".g", ".b" yields x, y, z
// of u_sky_lcolor. The number of tracks added must equal the uniform's declared size. Adding the
// same track twice takes up two components.
void Shader::addSyncTrack(const std::string& trackName) {
    const std::string base = trackNameToBaseName(trackName);
    const std::string uniform = trackNameToUniformName(base);
    msg("Sync uniform " + uniform);
    auto found = syncUniforms.find(base);
    if (found != syncUniforms.end()) {
        msg("preexisiting " + base);
        SyncTrackUniform& entry = found->second;
        // Tested before the write below, since the entry has four slots and a fifth track would
        // index past them.
        if (entry.size == 4) {
            die("Shader: SyncTrackUniform too many tracks per uniform.");
        }
        // The full name: each component is still a track of its own, read from its own file.
        entry.tracks[entry.size] = demo.getSyncTrack(trackName);
        ++entry.size;
        return;
    }
    // Looked up once, for the first track of a base; later components reuse the stored location.
    const int location = program.getUniformLocation(uniform);
    msg("id: " + std::to_string(location));
    syncUniforms.emplace(base, SyncTrackUniform{{demo.getSyncTrack(trackName), nullptr, nullptr, nullptr}, 1, location});
}

// Needs this program to be current, which draw ensures. Track values are read anew on each call.
void Shader::uploadSyncUniforms() const {
    const std::string total = std::to_string(syncUniforms.size());
    int number = 0;
    for (const auto& [base, entry] : syncUniforms) {
        ++number;
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < entry.size && i < 4; ++i) {
            v[i] = demo.getValue(entry.tracks[i]);
        }
        // The call must follow the component count: a two-track base such as "sky:sunpos" goes up
        // through glUniform2f.
        switch (entry.size) {
        case 1:
            glUniform1f(entry.location, v[0]);
            break;
        case 2:
            glUniform2f(entry.location, v[0], v[1]);
            break;
        case 3:
            glUniform3f(entry.location, v[0], v[1], v[2]);
            break;
        case 4:
            glUniform4f(entry.location, v[0], v[1], v[2], v[3]);
            break;
        default:
            die("Shader's sync track " + base + " has incorrect size!");
        }
        chk("src/shader track=" + std::to_string(number) + " (total=" + total + ")", __LINE__);
    }
}
