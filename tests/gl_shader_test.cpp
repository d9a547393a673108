// GlShader against a real headless GLES2 context: the kind chosen from a file's name, the source
// taken byte for byte, and the fatal messages of a missing file and a compile error (in a child).
#include "child_mode.h"
#include "gl_context.h"
#include "gl_shader.h"
#include "process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// The child loads the shader file it was given, its kind taken from the name.
const int _glChild = childMode("VELKRA_GL_CHILD", [](const std::string& file) {
    ensureGlContext();
    GlShader::loadFromFile(file, 0xFFFFFFFF);
});

ProcessResult loadInChild(const std::string& dir, const std::string& file) {
    return runAsChild(dir, {{"VELKRA_GL_CHILD", file}});
}

// Valid as a vertex and as a fragment shader, so the GL's own answer tells the kind apart. CRLF and
// no final newline check that nothing is translated or added.
const std::string _either = "#version 100\r\nprecision mediump float;\r\nvoid main() {}";

GLint shaderType(const GlShader& shader) {
    GLint type = 0;
    glGetShaderiv(shader.getId(), GL_SHADER_TYPE, &type);
    return type;
}

std::string sourceOf(const GlShader& shader) {
    GLint length = 0;
    glGetShaderiv(shader.getId(), GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(length > 0 ? length : 1, '\0');
    glGetShaderSource(shader.getId(), static_cast<GLsizei>(source.size()), nullptr, &source[0]);
    return source.c_str();
}

// File names are used relative to the working directory, and a folder name with a '.' would
// change the kind, so these tests run inside the temporary folder.
class InDir {
  public:
    explicit InDir(const std::string& dir) : previous(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(dir.c_str()), 0); }
    ~InDir() {
        EXPECT_EQ(chdir(previous), 0);
        std::free(previous);
    }

  private:
    char* previous;
};
} // namespace

TEST(GlShader, KindFromTheCharacterAfterTheLastDot) {
    ensureGlContext();
    TempDir dir;
    InDir in(dir.path());
    const struct {
        std::string name;
        GLenum type;
    } cases[] = {
        {"shader.vert", GL_VERTEX_SHADER}, {"shader.VERT", GL_VERTEX_SHADER}, {"a.b.vert", GL_VERTEX_SHADER},
        {"post.frag", GL_FRAGMENT_SHADER}, {"x.glsl", GL_FRAGMENT_SHADER},    {"a.vert.frag", GL_FRAGMENT_SHADER},
        {"vertex", GL_VERTEX_SHADER},      {"Vs", GL_VERTEX_SHADER},          {"frag", GL_FRAGMENT_SHADER},
        {"shader.", GL_FRAGMENT_SHADER},   {"v.", GL_FRAGMENT_SHADER},
    };
    for (const auto& c : cases) {
        writeFile(c.name, _either);
        GlShader shader = GlShader::loadFromFile(c.name, 0xFFFFFFFF);
        EXPECT_EQ(shaderType(shader), static_cast<GLint>(c.type)) << c.name;
        EXPECT_EQ(sourceOf(shader), _either) << c.name;
    }
}

TEST(GlShader, ExplicitKindWinsOverTheName) {
    ensureGlContext();
    TempDir dir;
    InDir in(dir.path());
    writeFile("tunnel.frag", _either);
    writeFile("tunnel.vert", _either);
    EXPECT_EQ(shaderType(GlShader::loadFromFile("tunnel.frag", GL_VERTEX_SHADER)), GL_VERTEX_SHADER);
    EXPECT_EQ(shaderType(GlShader::loadFromFile("tunnel.vert", GL_FRAGMENT_SHADER)), GL_FRAGMENT_SHADER);
}

TEST(GlShader, ConstructorsSetTheWholeSourceAndCompile) {
    ensureGlContext();
    const char* parts[] = {"#version 100\n", "void main() { gl_Position = vec4(0.0); }\n"};
    GlShader joined(GL_VERTEX_SHADER, 2, parts);
    EXPECT_EQ(sourceOf(joined), std::string(parts[0]) + parts[1]);

    GlShader single(GL_FRAGMENT_SHADER, _either);
    GLint status = 0;
    glGetShaderiv(single.getId(), GL_COMPILE_STATUS, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(shaderType(single), GL_FRAGMENT_SHADER);

    GlShader empty(GL_VERTEX_SHADER);
    EXPECT_NE(empty.getId(), 0u);
    EXPECT_EQ(sourceOf(empty), "");
}

TEST(GlShader, MovedOutShaderDeletesNothing) {
    ensureGlContext();
    GlShader first(GL_FRAGMENT_SHADER, _either);
    GLuint id = first.getId();
    {
        GlShader second(std::move(first));
        EXPECT_EQ(first.getId(), 0u);
        EXPECT_EQ(second.getId(), id);
    }
    EXPECT_FALSE(glIsShader(id));
}

TEST(GlShader, MissingOrUnreadableFileEndsTheProgram) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.frag"));
    for (const std::string name : {"post.frag", "nothing here.vert", "vertex", "folder.frag"}) {
        ProcessResult r = loadInChild(dir.path(), name);
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.out, "Failed to open file " + name + "\n");
    }
}

TEST(GlShader, CompileErrorPrintsSourceAndLogCutTo511Characters) {
    ensureGlContext();
    TempDir dir;
    // Undeclared names long enough that the GL's log runs past 511 characters.
    const std::string longName(600, 'q');
    const std::string broken = "#version 100\nprecision mediump float;\nvoid main() {\n  gl_FragColor = vec4(" +
                               longName + "1, " + longName + "2);\n}\n";
    const std::string garbage = "[fu] bleh error #:! stuff";
    for (const std::string& source : {broken, garbage}) {
        // The log the GL gives for the same source, in full.
        GLuint raw = glCreateShader(GL_FRAGMENT_SHADER);
        const char* text = source.c_str();
        glShaderSource(raw, 1, &text, nullptr);
        glCompileShader(raw);
        GLint length = 0;
        glGetShaderiv(raw, GL_INFO_LOG_LENGTH, &length);
        std::string log(length > 0 ? length : 1, '\0');
        glGetShaderInfoLog(raw, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
        log = log.c_str();
        glDeleteShader(raw);
        if (source == broken) {
            ASSERT_GT(log.size(), 511u) << "the log must be long enough to be cut";
        }

        writeFile(dir.file("bad.frag"), source);
        ProcessResult r = loadInChild(dir.path(), "bad.frag");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "Error compiling shader:\n" + source + "\n" + log.substr(0, 511) + "\n");
    }
}
