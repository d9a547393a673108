// BindArray, GlBuffer and GlVertexAttrib: the bind order of an attribute set (no GL needed), and
// against a real headless GLES2 context buffer storage, bindings and a whole draw through a
// program, a buffer and its attribute, read back as pixels.
#include "bind_array.h"
#include "gl_buffer.h"
#include "gl_context.h"
#include "gl_program.h"
#include "gl_vertex_attrib.h"
#include "shaders.h"
#include "verts.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
// Writes every bind and unbind to a shared log, and notes its own destruction there.
class Recorder : public Bindable {
  public:
    Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~Recorder() override { log.push_back(name + " destroyed"); }
    void bind() const override { log.push_back(name + ".bind"); }
    void unbind() const override { log.push_back(name + ".unbind"); }

  private:
    std::string name;
    std::vector<std::string>& log;
};

GLint bufferSize(const GlBuffer& buffer) {
    buffer.bind();
    GLint size = -1;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
}

// Two triangles covering x from x0 to x1 over the whole height.
std::vector<float> band(float x0, float x1) {
    return {x0, -1, 0, x1, -1, 0, x0, 1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0};
}
} // namespace

TEST(BindArray, BindsAndUnbindsInRecordingOrder) {
    std::vector<std::string> log;
    Recorder b("B", log);
    auto set = std::make_unique<BindArray>();
    set->bind();
    set->unbind();
    EXPECT_TRUE(log.empty());

    auto a = std::make_shared<Recorder>("A", log);
    set->recordBind(a);
    set->recordBorrowed(b);
    set->recordBind(a); // twice: bound twice, unbound twice
    set->recordBind(nullptr);
    a.reset(); // the set keeps A alive
    set->bind();
    set->unbind();
    EXPECT_EQ(log, (std::vector<std::string>{"A.bind", "B.bind", "A.bind", "A.unbind", "B.unbind", "A.unbind"}));

    // Releasing the set destroys what it owned and leaves B to its owner.
    log.clear();
    set.reset();
    EXPECT_EQ(log, std::vector<std::string>{"A destroyed"});
    log.clear();
}

TEST(GlBuffer, StorageBindingAndUnbind) {
    ensureGlContext();
    GlBuffer empty(GL_ARRAY_BUFFER);
    GlBuffer storage(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW); // null data: storage only
    GLint id = getInteger(GL_ARRAY_BUFFER_BINDING); // left bound by setData
    EXPECT_NE(id, 0);
    EXPECT_EQ(bufferSize(storage), 64);
    EXPECT_EQ(bufferSize(empty), 0);
    storage.setSubData(8, 4, "abcd");
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), id);

    // unbind clears the target even when another buffer is bound there.
    storage.bind();
    empty.unbind();
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);

    {
        GlBuffer moved(std::move(storage));
        moved.bind();
        EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), id);
    }
    EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(id)));
}

TEST(GlVertexAttrib, FailedLookupEnablesNothing) {
    ensureGlContext();
    while (glGetError() != GL_NO_ERROR) {
    }
    GlVertexAttrib(static_cast<GLuint>(-1), 3, GL_FLOAT, GL_FALSE, 12, nullptr).bind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST(BindArray, DrawsAMeshFromItsBufferThenLeavesNoBufferBound) {
    ensureGlContext();
    Shaders shaders;
    GlProgram program(shaders.defaultVertex,
                      GlShader(GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nuniform vec4 u_color;\n"
                                                   "void main() { gl_FragColor = u_color; }\n"));
    GLint pos = program.getAttribLocation("a_pos");
    ASSERT_NE(pos, -1);
    std::vector<float> left = band(-1, 0);
    auto buffer = std::make_unique<GlBuffer>(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(left.size() * sizeof(float)),
                                             left.data(), GL_STATIC_DRAW);
    auto mesh = std::make_unique<BindArray>();
    mesh->recordBorrowed(*buffer);
    mesh->recordBind(std::make_shared<GlVertexAttrib>(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 12, nullptr));
    buffer->unbind();

    auto draw = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        program.use();
        glUniform4f(program.getUniformLocation("u_color"), 1, 0, 1, 1);
        mesh->bind();
        glDrawArrays(GL_TRIANGLES, 0, 6);
        mesh->unbind();
    };
    const Rgba magenta{255, 0, 255, 255}, black{0, 0, 0, 255};
    draw();
    EXPECT_EQ(readPixel(100, 270), magenta);
    EXPECT_EQ(readPixel(860, 270), black);
    EXPECT_EQ(getInteger(GL_ARRAY_BUFFER_BINDING), 0);
    GLint enabled = 0;
    glGetVertexAttribiv(static_cast<GLuint>(pos), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE); // unbind leaves the array enabled

    // New content through setSubData: the right half instead.
    std::vector<float> right = band(0, 1);
    buffer->setSubData(0, static_cast<GLsizeiptr>(right.size() * sizeof(float)), right.data());
    buffer->unbind();
    draw();
    EXPECT_EQ(readPixel(100, 270), black);
    EXPECT_EQ(readPixel(860, 270), magenta);

    // Releasing the set leaves the buffer it did not own alive and usable.
    mesh.reset();
    mesh = std::make_unique<BindArray>();
    mesh->recordBorrowed(*buffer);
    mesh->recordBind(std::make_shared<GlVertexAttrib>(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 12, nullptr));
    draw();
    EXPECT_EQ(readPixel(860, 270), magenta);

    // With no buffer bound, the pointer is a client address: the square straight from memory.
    glClear(GL_COLOR_BUFFER_BIT);
    GlVertexAttrib(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glDrawArrays(GL_TRIANGLES, 0, Verts::lenSquare / 3);
    for (int x : {0, 959}) {
        for (int y : {0, 539}) {
            EXPECT_EQ(readPixel(x, y), magenta) << x << ", " << y;
        }
    }
}
