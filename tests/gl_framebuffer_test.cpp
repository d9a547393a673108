// GlFramebuffer and GlRenderbuffer against a real headless GLES2 context: complete and bound after
// construction, drawn into and sampled, storeCurrent / bind / unbind, what destruction deletes, and
// the fatal incomplete target (in a child).
#include "child_mode.h"
#include "gl_context.h"
#include "gl_framebuffer.h"
#include "gl_program.h"
#include "gl_renderbuffer.h"
#include "gl_vertex_attrib.h"
#include "process.h"
#include "verts.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <utility>

namespace {
// The child builds a framebuffer of the size it was given as "width height".
const int _glChild = childMode("VELKRA_GL_CHILD", [](const std::string& size) {
    ensureGlContext();
    int width = 0, height = 0;
    // Both numbers must parse before a framebuffer is built: "0 540" still gives two, so a zero
    // size reaches the constructor, while text with fewer than two builds nothing.
    if (std::sscanf(size.c_str(), "%d %d", &width, &height) == 2) {
        GlFramebuffer framebuffer(width, height);
    }
});

// Asks about whichever renderbuffer is bound at the moment, so the caller must have the right one
// bound. The result stays 0 if GL rejects the query, as GL then leaves the value alone.
GLint renderbufferParameter(GLenum name) {
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    return value;
}

// Reads from the framebuffer now bound, not from a particular object; the tests call it while the
// constructor's binding still holds.
GLint attachment(GLenum point, GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, name, &value);
    return value;
}
} // namespace

TEST(GlFramebuffer, CompleteBoundAndSilentAfterConstruction) {
    ensureGlContext();
    // Starting from binding 0 means that the non-zero id found below can only come from the
    // constructor.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // An incomplete target prints its status name to stdout, so the capture around the constructor
    // must stay empty here.
    testing::internal::CaptureStdout();
    GlFramebuffer framebuffer(TEST_GL_WIDTH, TEST_GL_HEIGHT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    GLint id = getInteger(GL_FRAMEBUFFER_BINDING);
    EXPECT_NE(id, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const GlTexture& texture = framebuffer.getTexture();
    EXPECT_EQ(texture.getWidth(), TEST_GL_WIDTH);
    EXPECT_EQ(texture.getHeight(), TEST_GL_HEIGHT);
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.getId()));
    // These queries go to the texture bound to the active unit, which the check above has just
    // shown to be the framebuffer's own.
    for (auto [name, value] : {std::pair<GLenum, GLint>{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                               {GL_TEXTURE_MAG_FILTER, GL_NEAREST}, {GL_TEXTURE_WRAP_S, GL_REPEAT},
                               {GL_TEXTURE_WRAP_T, GL_REPEAT}}) {
        GLint set = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &set);
        EXPECT_EQ(set, value) << std::hex << name;
    }

    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(texture.getId()));
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    GLint depth = attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    // This ties the bound renderbuffer to the depth attachment, so the format and size read next
    // describe the depth buffer.
    EXPECT_EQ(getInteger(GL_RENDERBUFFER_BINDING), depth);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_INTERNAL_FORMAT), GL_DEPTH_COMPONENT16);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_WIDTH), TEST_GL_WIDTH);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_HEIGHT), TEST_GL_HEIGHT);
    EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
}

TEST(GlFramebuffer, WhatIsDrawnIntoItIsSampledFromItsTexture) {
    ensureGlContext();
    GlFramebuffer framebuffer(TEST_GL_WIDTH, TEST_GL_HEIGHT);
    // The constructor left the framebuffer bound, so this magenta goes into its texture and not
    // onto the screen.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The depth buffer works: a far quad behind a near one does not show.
    glEnable(GL_DEPTH_TEST);
    // With the default depth range, z -0.5 is stored as 0.25 and the later quad's 0.5 becomes
    // 0.75. As 0.75 is not less than 0.25, the white quad is rejected and green stays.
    glDepthFunc(GL_LESS);
    // Halving the position shrinks the full square to -0.5..0.5, which leaves a border where the
    // magenta clear colour survives.
    GlProgram flat(GlShader(GL_VERTEX_SHADER, "#version 100\nattribute vec3 a_pos;\nuniform float u_z;\n"
                                              "void main() { gl_Position = vec4(a_pos.xy * 0.5, u_z, 1.0); }\n"),
                   GlShader(GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nuniform vec4 u_color;\n"
                                                "void main() { gl_FragColor = u_color; }\n"));
    flat.use();
    // With a buffer still bound, GL would take Verts::square as an offset into that buffer instead
    // of an address in memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GlVertexAttrib(flat.getAttribLocation("a_pos"), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glUniform1f(flat.getUniformLocation("u_z"), -0.5f);
    glUniform4f(flat.getUniformLocation("u_color"), 0, 1, 0, 1);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glUniform1f(flat.getUniformLocation("u_z"), 0.5f);
    glUniform4f(flat.getUniformLocation("u_color"), 1, 1, 1, 1);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisable(GL_DEPTH_TEST);

    // Back on the screen, draw the framebuffer's texture over the whole target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Black appears nowhere in the texture, so green or magenta read back later must have been
    // sampled from it.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The varying maps clip space to texture space: -1 becomes 0 and 1 becomes 1, so the texture
    // covers the target exactly once.
    GlProgram copy(GlShader(GL_VERTEX_SHADER, "#version 100\nattribute vec3 a_pos;\nvarying vec2 v_uv;\n"
                                              "void main() { v_uv = a_pos.xy * 0.5 + 0.5; gl_Position = vec4(a_pos, 1.0); }\n"),
                   GlShader(GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nuniform sampler2D u_f1;\n"
                                                "varying vec2 v_uv;\nvoid main() { gl_FragColor = texture2D(u_f1, v_uv); }\n"));
    copy.use();
    // The unit is chosen before the bind, because a texture is bound to the active unit; the
    // sampler uniform is then given the same 0.
    GlTexture::useUnit(0);
    framebuffer.getTexture().bind();
    glUniform1i(copy.getUniformLocation("u_f1"), 0);
    // The location is looked up again because each linked program assigns its own, and a_pos need
    // not match the one in flat.
    GlVertexAttrib(copy.getAttribLocation("a_pos"), 3, GL_FLOAT, GL_FALSE, 12, Verts::square).bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // The centre lies inside the halved quad and shows the near green one; white here would mean
    // the depth test had no effect. Pixel (10, 10) lies in the border.
    EXPECT_EQ(readPixel(480, 270), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(10, 10), (Rgba{255, 0, 255, 255}));
}

TEST(GlFramebuffer, UnbindRestoresWhatStoreCurrentRecorded) {
    ensureGlContext();
    GlFramebuffer other(16, 16);
    // The id has to be read now, since constructing the next framebuffer changes the binding.
    GLint otherId = getInteger(GL_FRAMEBUFFER_BINDING);
    GlFramebuffer framebuffer(16, 16);
    GLint id = getInteger(GL_FRAMEBUFFER_BINDING);
    ASSERT_NE(id, otherId);

    // Without storeCurrent, unbind goes back to the screen.
    framebuffer.unbind();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), 0);
    framebuffer.bind();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), id);

    // The order matters: storeCurrent records the binding of that moment, so other must be bound
    // before it, and framebuffer only after it.
    other.bind();
    framebuffer.storeCurrent();
    framebuffer.bind();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), id);
    framebuffer.unbind();
    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), otherId);
}

TEST(GlFramebuffer, DestructionDeletesItsThreeObjects) {
    ensureGlContext();
    // Declared outside the block so that the names can still be queried once their owner is gone.
    GLuint id = 0, texture = 0, depth = 0;
    {
        GlFramebuffer framebuffer(32, 8);
        id = static_cast<GLuint>(getInteger(GL_FRAMEBUFFER_BINDING));
        texture = framebuffer.getTexture().getId();
        depth = static_cast<GLuint>(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
        ASSERT_TRUE(glIsFramebuffer(id) && glIsTexture(texture) && glIsRenderbuffer(depth));

        // A moved-out framebuffer deletes nothing; the new owner does.
        GlFramebuffer moved(std::move(framebuffer));
    }
    // Both the new owner and the moved-out object have been destroyed by now, so none of the three
    // names may still denote an object.
    EXPECT_FALSE(glIsFramebuffer(id));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsRenderbuffer(depth));
}

// An incomplete target ends the process, so each size is tried in a child and judged by its exit
// code and output. The valid 960 540 row shows that the child otherwise exits with 0 and prints
// nothing.
TEST(GlFramebuffer, IncompleteTargetEndsTheProgramWithTheStatusName) {
    const struct {
        std::string size;
        int exitCode;
        std::string out;
    } cases[] = {
        {"0 540", 1, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n"},
        {"960 0", 1, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n"},
        {"960 540", 0, ""},
    };
    for (const auto& c : cases) {
        ProcessResult r = runAsChild("", {{"VELKRA_GL_CHILD", c.size}});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.size;
        EXPECT_EQ(r.out, c.out) << c.size;
    }
}

TEST(GlRenderbuffer, StorageAndBinding) {
    ensureGlContext();
    GlRenderbuffer renderbuffer(40, 30, GL_DEPTH_COMPONENT16);
    // Construction leaves the renderbuffer bound, which the three parameter checks below rely on;
    // they must therefore come before unbind.
    EXPECT_EQ(getInteger(GL_RENDERBUFFER_BINDING), static_cast<GLint>(renderbuffer.getId()));
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_WIDTH), 40);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_HEIGHT), 30);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_INTERNAL_FORMAT), GL_DEPTH_COMPONENT16);
    renderbuffer.unbind();
    EXPECT_EQ(getInteger(GL_RENDERBUFFER_BINDING), 0);
    renderbuffer.bind();
    EXPECT_EQ(getInteger(GL_RENDERBUFFER_BINDING), static_cast<GLint>(renderbuffer.getId()));
}
