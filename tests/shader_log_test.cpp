// The readable form of a GLSL compiler log: the file named, each error with its source line and the one before.
#include "shader_log.h"

#include <gtest/gtest.h>

TEST(ShaderLog, NamesTheFileAndShowsEachErrorInItsSource) {
    const std::string source = "precision mediump float;\n"
                               "void main() {\n"
                               "    float x = 1.0;\n"
                               "    gl_FragColor = vec4(undefinedThing, x, 0.0, 1.0)\n"
                               "}\n";
    const struct {
        const char* what;
        // The log as the driver gives it. In "0:5(1):" the 5 is the line, counted from 1; the
        // leading 0 and the column in brackets do not reach the output.
        std::string log;
        // The heading comes first even for an empty log. A position past the five source lines
        // keeps its number but shows no source, and a message without a position gets the file
        // name alone.
        std::string text;
    } cases[] = {
        {"mesa form, one error", "0:5(1): error: syntax error, unexpected '}'\n",
         "sky.frag: does not compile\n"
         "sky.frag:5: error: syntax error, unexpected '}'\n"
         "   4 |     gl_FragColor = vec4(undefinedThing, x, 0.0, 1.0)\n"
         "   5 | }\n"},
        {"two errors, the first on line 1 has no line before it",
         "0:1(11): error: bad precision\n0:4(25): error: `undefinedThing' undeclared\n",
         "sky.frag: does not compile\n"
         "sky.frag:1: error: bad precision\n"
         "   1 | precision mediump float;\n"
         "sky.frag:4: error: `undefinedThing' undeclared\n"
         "   3 |     float x = 1.0;\n"
         "   4 |     gl_FragColor = vec4(undefinedThing, x, 0.0, 1.0)\n"},
        {"the ERROR: form of other compilers", "ERROR: 0:3: 'x' : redefinition\n",
         "sky.frag: does not compile\n"
         "sky.frag:3: 'x' : redefinition\n"
         "   2 | void main() {\n"
         "   3 |     float x = 1.0;\n"},
        {"a line past the source and a line with no position", "0:40(1): error: far away\nlinker gave up\n",
         "sky.frag: does not compile\n"
         "sky.frag:40: error: far away\n"
         "sky.frag: linker gave up\n"},
        {"an empty log", "", "sky.frag: does not compile\n"},
    };
    for (const auto& c : cases) {
        // The case's name is printed on a mismatch, and the remaining cases still run.
        EXPECT_EQ(formatShaderLog("sky.frag", source, c.log), c.text) << c.what;
    }
}
