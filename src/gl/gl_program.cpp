#include "gl_program.h"

#include "debug.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {
// A name buffer of the size the GL asks for, but never empty: some drivers report 0 for a program
// without active variables.
std::vector<char> nameBuffer(GLint maxLength) {
    return std::vector<char>(maxLength > 0 ? maxLength : 1, '\0');
}

std::string nameIn(const std::vector<char>& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

GLint lookUp(const std::map<std::string, GLint>& table, const std::string& name) {
    auto found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

// The GL lists a linked program's uniforms and its attributes through two sets of calls that are
// alike but for their names; only the uniforms are traced.
struct ActiveKind {
    GLenum countQuery;
    GLenum maxLengthQuery;
    void (*getActive)(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,
                      GLchar* name);
    GLint (*getLocation)(GLuint program, const GLchar* name);
    bool traced;
};
const ActiveKind UNIFORMS = {GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniform,
                             glGetUniformLocation, true};
const ActiveKind ATTRIBUTES = {GL_ACTIVE_ATTRIBUTES, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttrib,
                               glGetAttribLocation, false};

// Every active variable of the kind with its location, in the GL's order.
void readActive(GLuint id, const ActiveKind& kind, std::map<std::string, GLint>& table) {
    GLint count = 0;
    glGetProgramiv(id, kind.countQuery, &count);
    CHK();
    if (kind.traced) {
        msg("Uniform count: ", count);
    }
    GLint maxLength = 0;
    glGetProgramiv(id, kind.maxLengthQuery, &maxLength);
    CHK();
    std::vector<char> buffer = nameBuffer(maxLength);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        buffer[0] = '\0';
        kind.getActive(id, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), nullptr, &size, &type,
                       buffer.data());
        CHK();
        std::string name = nameIn(buffer);
        if (kind.traced) {
            msg("GlProgram has uniform ", name);
        }
        // An array is one active variable: one entry under the GL's name for it, none per element.
        table[name] = kind.getLocation(id, buffer.data());
    }
}
} // namespace

GlProgram::GlProgram() : id(0) {
    msg("GlProgram::GlProgram()");
    id = glCreateProgram();
    CHK();
}

GlProgram::GlProgram(const GlShader& vs, const GlShader& fs) : GlProgram() {
    msg("GlProgram::GlProgram(GlShader const &vs, GlShader const &fs)");
    attachShader(vs);
    attachShader(fs);
    link();
}

GlProgram::GlProgram(GlProgram&& other) noexcept
    : id(other.id), uniforms(std::move(other.uniforms)), attributes(std::move(other.attributes)) {
    other.id = 0;
}

GlProgram::~GlProgram() {
    if (id == 0) {
        return; // moved out
    }
    msg("GlProgram destroyed!");
    glDeleteProgram(id);
}

void GlProgram::attachShader(const GlShader& shader) {
    glAttachShader(id, shader.getId());
    CHK();
}

GLint GlProgram::link() {
    msg("GlProgram::link()");
    glLinkProgram(id);
    CHK();
    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status == 0) {
        char log[512] = {};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        log[sizeof log - 1] = '\0';
        msg("Error linking program\n", log);
    }

    readActive(id, UNIFORMS, uniforms);
    readActive(id, ATTRIBUTES, attributes);

    msg("GlProgram link finished with ", status);
    return status;
}

void GlProgram::use() const {
    glUseProgram(id);
    CHK();
}

GLuint GlProgram::getId() const { return id; }

GLint GlProgram::getAttribLocation(const std::string& name) const { return lookUp(attributes, name); }

GLint GlProgram::getUniformLocation(const std::string& name) const { return lookUp(uniforms, name); }

GlProgram GlProgram::loadFromFiles(const std::string& vertexFile, const std::string& fragmentFile) {
    GlShader vs = GlShader::loadFromFile(vertexFile, GL_VERTEX_SHADER);
    GlShader fs = GlShader::loadFromFile(fragmentFile, GL_FRAGMENT_SHADER);
    // Locals go in reverse: the fragment shader first, then the vertex shader; both stay with the
    // program, which the GL keeps them for.
    return GlProgram(vs, fs);
}
