#include "gl_shader.h"

#include "debug.h"
#include "file_reader.h"
#include "refusal.h"
#include "shader_log.h"


#include <utility>
#include <vector>

namespace {
// A shader source is text of a few kilobytes; a megabyte is already no shader the GL would compile
// in reasonable time.
constexpr size_t MAX_SHADER_BYTES = 1 * MIB;
} // namespace

GlShader::GlShader(GLenum type) : id(0), type(type), fileName("built-in shader") {
    id = glCreateShader(type);
    CHK();
}

GlShader::GlShader(GLenum type, const std::string& source) : GlShader(type) {
    msg("GlShader::GlShader(GLenum type, const std::string &source)");
    const char* text = source.c_str();
    setSource(1, &text);
    compile(source);
}

GlShader::GlShader(GLenum type, const std::string& source, const std::string& fileName) : GlShader(type) {
    this->fileName = fileName;
    const char* text = source.c_str();
    setSource(1, &text);
    compile(source);
}

GlShader::GlShader(GLenum type, int count, const char** strings) : GlShader(type) {
    setSource(count, strings);
    compile(count > 0 && strings != nullptr && strings[0] != nullptr ? strings[0] : "");
}

GlShader::GlShader(GlShader&& other) noexcept
    : id(other.id), type(other.type), fileName(std::move(other.fileName)) {
    other.id = 0;
}

GlShader::~GlShader() {
    if (id == 0) {
        return; // moved out
    }
    msg("GlShader destroyed!");
    // An attached shader is only marked for deletion; the GL frees it with its program.
    glDeleteShader(id);
}

void GlShader::setSource(int count, const char** strings) {
    // -1 for every string: each runs to its terminating NUL.
    std::vector<GLint> lengths(count > 0 ? static_cast<size_t>(count) : 0, -1);
    glShaderSource(id, count, strings, lengths.empty() ? nullptr : lengths.data());
    CHK();
}

GLint GlShader::compile(const std::string& text) {
    msg("GlShader::compile:\n", text);
    glCompileShader(id);
    CHK();
    GLint status = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    CHK();
    if (status != 0) {
        msg("shader compiled with status ", status);
        return status;
    }
    // 512 with its NUL: the log is cut to 511 characters. Zeroed, so a GL that writes nothing still
    // leaves an empty string.
    char log[512] = {};
    glGetShaderInfoLog(id, sizeof log, nullptr, log);
    log[sizeof log - 1] = '\0';
    // The message on standard output stays the GL's own; the readable form goes beside it (and to
    // edit mode's error panel).
    die("Error compiling shader:\n" + text + "\n" + log, formatShaderLog(fileName, text, log));
}

GLuint GlShader::getId() const { return id; }

GlShader GlShader::loadFromFile(const std::string& filename, GLenum type) {
    msg("GlShader::loadFromFile(\"", filename, "\", GLenum type)");
    std::string text;
    std::string error;
    if (!readWholeFile(filename, text, error, MAX_SHADER_BYTES)) {
        refuseFile(filename, error, "Failed to open file " + filename);
    }
    if (type == KIND_FROM_NAME) {
        // Without a '.', npos + 1 wraps to 0 and the first character decides.
        size_t at = filename.rfind('.') + 1;
        char kind = at < filename.size() ? filename[at] : '\0';
        type = kind == 'v' || kind == 'V' ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    }
    return GlShader(type, text, filename);
}
