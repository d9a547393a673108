// GlProgram against a real headless GLES2 context: the name-to-location tables, the silent failed
// link, loading from files with explicit kinds, and the fatal missing file (in a child).
#include "child_mode.h"
#include "gl_context.h"
#include "gl_program.h"
#include "gl_vertex_attrib.h"
#include "process.h"
#include "verts.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// The child loads the vertex and fragment shader files it was given.
const int _glChild =
    childMode({"VELKRA_GL_CHILD_VS", "VELKRA_GL_CHILD_FS"}, [](const std::vector<std::string>& files) {
        ensureGlContext();
        GlProgram::loadFromFiles(files[0], files[1]);
    });

const std::string _vertex = "#version 100\n"
                            "attribute vec3 a_pos;\n"
                            "attribute float a_Pos;\n"
                            "void main() { gl_Position = vec4(a_pos * a_Pos, 1.0); }\n";

// u_unused is declared but does not reach the output, so the GL drops it.
const std::string _fragment = "#version 100\n"
                              "precision mediump float;\n"
                              "uniform vec4 u_color;\n"
                              "uniform vec4 u_Color;\n"
                              "uniform float u_arr[4];\n"
                              "uniform float u_unused;\n"
                              "void main() {\n"
                              "  float unused = u_unused;\n"
                              "  gl_FragColor = u_color + u_Color + vec4(u_arr[0] + u_arr[1] + u_arr[2] + u_arr[3]);\n"
                              "}\n";

// Every active uniform as the GL names it.
std::vector<std::string> activeUniforms(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<std::string> names;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        names.push_back(name);
    }
    return names;
}
} // namespace

TEST(GlProgram, TablesHoldExactlyTheActiveNames) {
    ensureGlContext();
    GlProgram program(GlShader(GL_VERTEX_SHADER, _vertex), GlShader(GL_FRAGMENT_SHADER, _fragment));
    GLuint id = program.getId();

    std::vector<std::string> active = activeUniforms(id);
    ASSERT_EQ(active.size(), 3u); // u_color, u_Color and the array as one variable
    for (const std::string& name : active) {
        EXPECT_EQ(program.getUniformLocation(name), glGetUniformLocation(id, name.c_str())) << name;
        EXPECT_NE(program.getUniformLocation(name), -1) << name;
    }
    // Names differing only in case are two entries.
    EXPECT_NE(program.getUniformLocation("u_color"), program.getUniformLocation("u_Color"));
    EXPECT_EQ(program.getUniformLocation("U_COLOR"), -1);

    // The array is recorded once, under the GL's name; the other spellings the GL itself would
    // accept have no entry of their own.
    std::string arrayName;
    for (const std::string& name : active) {
        if (name.compare(0, 5, "u_arr") == 0) {
            arrayName = name;
        }
    }
    ASSERT_FALSE(arrayName.empty());
    for (const std::string name : {"u_arr", "u_arr[0]", "u_arr[1]", "u_arr[3]"}) {
        if (name != arrayName) {
            EXPECT_EQ(program.getUniformLocation(name), -1) << name;
        }
    }

    EXPECT_EQ(program.getUniformLocation("u_unused"), -1);
    EXPECT_EQ(program.getUniformLocation("u_missing"), -1);

    EXPECT_EQ(program.getAttribLocation("a_pos"), glGetAttribLocation(id, "a_pos"));
    EXPECT_EQ(program.getAttribLocation("a_Pos"), glGetAttribLocation(id, "a_Pos"));
    EXPECT_NE(program.getAttribLocation("a_pos"), -1);
    EXPECT_NE(program.getAttribLocation("a_pos"), program.getAttribLocation("a_Pos"));
    EXPECT_EQ(program.getAttribLocation("A_POS"), -1);
    EXPECT_EQ(program.getAttribLocation("u_color"), -1);

    program.use();
    EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(id));

    GlProgram moved(std::move(program));
    EXPECT_EQ(program.getId(), 0u);
    EXPECT_EQ(moved.getId(), id);
    EXPECT_EQ(moved.getUniformLocation("u_Color"), glGetUniformLocation(id, "u_Color"));
}

TEST(GlProgram, FailedLinkIsSilentAndReturnsZero) {
    ensureGlContext();
    // The fragment shader reads a varying the vertex shader never declares: a link error.
    GlShader vs(GL_VERTEX_SHADER, "#version 100\nvoid main() { gl_Position = vec4(0.0); }\n");
    GlShader fs(GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nvarying vec4 v_missing;\n"
                                    "uniform vec4 u_tint;\nvoid main() { gl_FragColor = v_missing * u_tint; }\n");
    testing::internal::CaptureStdout();
    GlProgram built(vs, fs);
    GlProgram manual;
    manual.attachShader(vs);
    manual.attachShader(fs);
    GLint status = manual.link();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 0);
    for (const GlProgram* program : {&built, &manual}) {
        GLint linked = 1;
        glGetProgramiv(program->getId(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, 0);
        EXPECT_EQ(program->getUniformLocation("u_tint"), -1);
    }
}

TEST(GlProgram, LoadFromFilesTakesTheKindsFromTheArgumentOrder) {
    ensureGlContext();
    TempDir dir;
    // Names that would deduce the opposite kinds: only the argument order may decide.
    writeFile(dir.file("pass.frag"), "#version 100\nattribute vec3 a_pos;\n"
                                     "void main() { gl_Position = vec4(a_pos, 1.0); }\n");
    writeFile(dir.file("green.vert"), "#version 100\nprecision mediump float;\n"
                                      "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    GlProgram program = GlProgram::loadFromFiles(dir.file("pass.frag"), dir.file("green.vert"));
    GLint linked = 0;
    glGetProgramiv(program.getId(), GL_LINK_STATUS, &linked);
    ASSERT_NE(linked, 0);

    // Both shader objects are gone by now; the program still draws.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    program.use();
    GlVertexAttrib(program.getAttribLocation("a_pos"), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
    EXPECT_EQ(readPixel(480, 270), (Rgba{0, 255, 0, 255}));
}

TEST(GlProgram, MissingFileEndsTheProgramVertexFileFirst) {
    TempDir dir;
    writeFile(dir.file("here.vert"), "#version 100\nvoid main() { gl_Position = vec4(0.0); }\n");
    const struct {
        std::string vs, fs, missing;
    } cases[] = {
        {"gone.vert", "gone.frag", "gone.vert"},
        {"here.vert", "gone.frag", "gone.frag"},
    };
    for (const auto& c : cases) {
        ProcessResult r = runAsChild(dir.path(), {{"VELKRA_GL_CHILD_VS", c.vs}, {"VELKRA_GL_CHILD_FS", c.fs}});
        EXPECT_EQ(r.exitCode, 1) << c.vs;
        EXPECT_EQ(r.out, "Failed to open file " + c.missing + "\n");
    }
}
