/*
 * Builds shader sources as strings and writes them to a folder. Each fragment source passes
 * through one helper that puts the precision block in front, so the post texts here, and the one a
 * caller hands in, leave it out. Vertex sources are written as they stand.
 */
#include "scene_shaders.h"

#include "process.h"

// GLSL ES gives fragment shaders no default float precision, so float declarations would not
// compile without this; highp is optional there, hence the fallback.
const char* const SHADER_PRECISION = "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                                     "precision highp float;\n"
                                     "#else\n"
                                     "precision mediump float;\n"
                                     "#endif\n";

// Scales v_pos.xy from the range -1 to 1 into texture coordinates: -1 gives 0, 0 gives 0.5 and 1
// gives 1.
const char* const PASS_THROUGH_POST =
    "uniform sampler2D u_f1;\n"
    "varying vec4 v_pos;\n"
    "void main() { gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5); }\n";

const char* const NOISE_CORNER_POST =
    "uniform sampler2D u_f1;\n"
    "uniform sampler2D u_t1;\n"
    "varying vec4 v_pos;\n"
    "void main() {\n"
    "    if (gl_FragCoord.x < 64.0 && gl_FragCoord.y < 64.0) {\n"
    // gl_FragCoord sits on pixel centres, so this samples texel centres: no filtering blur.
    "        gl_FragColor = vec4(texture2D(u_t1, gl_FragCoord.xy / 64.0).rgb, 1.0);\n"
    "    } else {\n"
    "        gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5);\n"
    "    }\n"
    "}\n";

namespace {

std::string fragment(const std::string& body) {
    return std::string(SHADER_PRECISION) + body;
}

// The text in rgba is pasted into the vec4 call, so it must be valid GLSL arguments.
std::string constant(const char* rgba) {
    return fragment(std::string("void main() { gl_FragColor = vec4(") + rgba + "); }\n");
}

const char* const MESH_VERTEX = "attribute vec3 a_pos;\n"
                                "uniform mat4 u_projection;\n"
                                "void main() { gl_Position = u_projection * vec4(a_pos, 1.0); }\n";

} // namespace

void writeSceneShaders(const std::string& dir, const std::string& postFrag) {
    writeFile(dir + "/sky.frag", constant("0.0, 0.0, 1.0, 1.0"));
    writeFile(dir + "/rays.frag", constant("1.0, 0.0, 0.0, 1.0"));
    writeFile(dir + "/gaussxy.frag", constant("0.0, 0.0, 1.0, 1.0"));
    writeFile(dir + "/tunnelpost.frag", constant("0.0, 1.0, 0.0, 1.0"));
    for (const char* mesh : {"tunnel", "tunnel2", "cube"}) {
        writeFile(dir + "/" + mesh + ".vert", MESH_VERTEX);
        writeFile(dir + "/" + mesh + ".frag", constant("1.0, 1.0, 1.0, 1.0"));
    }
    writeFile(dir + "/post.frag", fragment(postFrag));
}
