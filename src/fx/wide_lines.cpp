/*
 * Stores both endpoints and a side sign at each quad corner in a static buffer and leaves the
 * widening to the vertex shader, so a new width or picture size changes only uniforms. The program
 * comes first: loading it appends the wrapper to the segment's shader, and the constructor looks
 * up the wrapper's attributes in the result. Drawing then sets the two size uniforms and replays
 * the recorded buffer and attribute bindings around a single draw call.
 */
#include "wide_lines.h"

#include "debug.h"
#include "file_reader.h"
#include "gl_shader.h"
#include "gl_vertex_attrib.h"
#include "refusal.h"

#include <GLES2/gl2.h>

#include <memory>

namespace {

constexpr size_t MAX_SHADER_BYTES = 1 << 20;

// Runs the segment's shader (renamed lineEnd, its a_pos now a plain variable) at the other end and
// then at this one, so that the varyings are this end's. An end behind the camera's near plane is
// first moved along the segment onto it, as the GL's clipping would cut the line there. The
// widening goes across the segment's minor screen axis, as for the GL's aliased wide lines.
const char* const WRAPPER = R"(
attribute vec3 a_line_here;
attribute vec3 a_line_other;
attribute float a_line_side;
uniform vec2 u_line_half; // half the width, in clip units of x and y
uniform vec2 u_line_picture; // the picture's size in pixels

void main() {
  a_pos = a_line_other;
  lineEnd();
  vec4 other = gl_Position;
  a_pos = a_line_here;
  lineEnd();
  vec4 here = gl_Position;
  const float NEAR = 1e-3;
  if (here.w < NEAR && other.w > NEAR) {
    here = mix(here, other, (NEAR - here.w) / (other.w - here.w));
  }
  if (other.w < NEAR && here.w > NEAR) {
    other = mix(other, here, (NEAR - other.w) / (here.w - other.w));
  }
  vec2 span = abs((other.xy / other.w - here.xy / here.w) * u_line_picture);
  vec2 across = span.x >= span.y ? vec2(0.0, 1.0) : vec2(1.0, 0.0);
  here.xy += across * a_line_side * u_line_half * here.w;
  gl_Position = here;
}
)";

// Replaces the first occurrence only. The flag is and-ed, so one missed replacement keeps it false
// through later calls, and a single check after the last call covers them all.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to, bool& found) {
    const size_t at = text.find(from);
    found = found && at != std::string::npos;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

bool WideLines::needed(float width) {
    // Preset to 1 so that a query that writes nothing counts as a GL limited to 1-pixel lines.
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    return range[1] < width;
}

GlProgram WideLines::loadProgram(const std::string& vertexFile, const std::string& fragmentFile) {
    std::string text;
    std::string error;
    if (!readWholeFile(vertexFile, text, error, MAX_SHADER_BYTES)) {
        refuseFile(vertexFile, error, "Failed to open file " + vertexFile);
    }
    bool found = true;
    // GLSL attributes are read-only, and the wrapper assigns a_pos before each lineEnd call, so
    // the qualifier has to go.
    text = replaceOnce(text, "attribute vec3 a_pos;", "vec3 a_pos;", found);
    // Frees the name main for the wrapper's own entry point.
    text = replaceOnce(text, "void main()", "void lineEnd()", found);
    if (!found) {
        die(vertexFile + " cannot draw wide lines here: it needs `attribute vec3 a_pos;` and `void main()`.");
    }
    const GlShader vs(GL_VERTEX_SHADER, text + WRAPPER, vertexFile);
    const GlShader fs = GlShader::loadFromFile(fragmentFile, GL_FRAGMENT_SHADER);
    return GlProgram(vs, fs);
}

// The program is kept by reference and used again in draw, so it must outlive this object.
WideLines::WideLines(const std::vector<float>& lines, const GlProgram& program)
    : program(program), quads(GL_ARRAY_BUFFER), corners(0) {
    std::vector<float> data;
    // Integer division drops an incomplete last segment: 15 floats give 2 segments.
    const size_t segments = lines.size() / 6;
    data.reserve(segments * 6 * 7);
    for (size_t s = 0; s < segments; ++s) {
        const float* a = &lines[s * 6];
        const float* b = a + 3;
        auto corner = [&data](const float* here, const float* other, float side) {
            data.insert(data.end(), here, here + 3);
            data.insert(data.end(), other, other + 3);
            data.push_back(side);
        };
        // The side is a direction on the screen, independent of which end is "here", so equal
        // signs at a and b lie on the same long edge. The two triangles share the diagonal from a
        // at -1 to b at 1.
        corner(a, b, -1.0f);
        corner(b, a, -1.0f);
        corner(b, a, 1.0f);
        corner(a, b, -1.0f);
        corner(b, a, 1.0f);
        corner(a, b, 1.0f);
    }
    // Two segments make 84 floats, hence 12 corners.
    corners = static_cast<GLsizei>(data.size() / 7);
    quads.setData(static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    quads.unbind();
    const GLsizei stride = 7 * sizeof(float);
    auto attribute = [&](const char* name, GLint size, size_t offset) {
        return std::make_shared<GlVertexAttrib>(static_cast<GLuint>(program.getAttribLocation(name)), size,
                                                GL_FLOAT, GL_FALSE, stride,
                                                reinterpret_cast<const void*>(offset * sizeof(float)));
    };
    // The buffer is owned here and outlives the list.
    array.recordBorrowed(quads);
    // Recorded after the buffer because an attribute pointer refers to the buffer bound when it is
    // set. The offsets count floats: 0, 3 and 6 become bytes 0, 12 and 24 of a 28-byte corner.
    array.recordBind(attribute("a_line_here", 3, 0));
    array.recordBind(attribute("a_line_other", 3, 3));
    array.recordBind(attribute("a_line_side", 1, 6));
    CHK();
}

void WideLines::draw(float width, int pictureWidth, int pictureHeight) const {
    // Clip space spans 2 units across the picture, so half the width in clip units is width /
    // pictureWidth: 4 pixels in 800 give 0.005, or 2 pixels to each side. The shader multiplies by
    // w to cancel the later perspective divide.
    glUniform2f(program.getUniformLocation("u_line_half"), width / static_cast<float>(pictureWidth),
                width / static_cast<float>(pictureHeight));
    glUniform2f(program.getUniformLocation("u_line_picture"), static_cast<float>(pictureWidth),
                static_cast<float>(pictureHeight));
    array.bind();
    glDrawArrays(GL_TRIANGLES, 0, corners);
    array.unbind();
    CHK();
}
