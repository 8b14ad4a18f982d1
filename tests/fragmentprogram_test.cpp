// A fragment shader compiled and linked alone: a program that draws, or OpenGL's log of
// the step that failed with nothing left that could be used by mistake; the names go with
// their owner.

#include "render/fragmentprogram.h"

#include "render/gltexture.h"
#include "render/globject.h"
#include "render/offscreencontext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

TEST(FragmentProgramTest, BuildsOrKeepsTheLogOfTheStepThatFailed)
{
    const OffscreenContext context;
    struct Case
    {
        const char *name;
        const char *text;
        bool compiled;
        bool linked;
        // Words the log holds; none: the log is empty.
        const char *logHolds;
    };
    const Case cases[] = {
        {"builds", "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n", true, true, nullptr},
        {"does not compile", "#version 130\nvoid main() { gl_FragColor = vec4(notDeclared); }\n", false, false,
         "notDeclared"},
        // Every stage needs a main, which only the linker can miss.
        {"does not link", "#version 130\nvoid helper() {}\n", true, false, "main"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FragmentProgram built(c.text);
        EXPECT_EQ(built.compiled(), c.compiled);
        EXPECT_EQ(built.linked(), c.linked);
        EXPECT_EQ(built.program() != 0, c.linked);
        // A shader that did not compile stays for its log to name.
        EXPECT_TRUE(glIsShader(built.shader()));
        if (c.logHolds)
            EXPECT_NE(built.log().find(c.logHolds), std::string::npos) << built.log();
        else
            EXPECT_EQ(built.log(), "");
    }
}

TEST(FragmentProgramTest, ALinkedProgramDraws)
{
    const OffscreenContext context;
    const GlTexture target({2, 2}, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    const GlObject framebuffer(GlObject::Kind::Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.name(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    const FragmentProgram built("#version 130\nvoid main() { gl_FragColor = vec4(0.0, 0.5, 1.0, 1.0); }\n");
    ASSERT_TRUE(built.linked()) << built.log();
    glViewport(0, 0, 2, 2);
    glUseProgram(built.program());
    glRecti(-1, -1, 1, 1);
    glUseProgram(0);
    std::array<std::uint8_t, 4> pixel{};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 0);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(FragmentProgramTest, TheNamesGoWithTheirOwner)
{
    const OffscreenContext context;
    const std::string text = "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    GLuint shader = 0;
    GLuint program = 0;
    {
        FragmentProgram first(text);
        shader = first.shader();
        program = first.program();
        FragmentProgram moved(std::move(first));
        EXPECT_EQ(first.program(), 0u);
        EXPECT_EQ(first.shader(), 0u);
        EXPECT_EQ(moved.program(), program);
        EXPECT_EQ(moved.shader(), shader);
        EXPECT_TRUE(glIsProgram(program));

        // Taking another's names lets go of its own.
        FragmentProgram other(text);
        const GLuint otherProgram = other.program();
        moved = std::move(other);
        EXPECT_EQ(moved.program(), otherProgram);
        EXPECT_FALSE(glIsProgram(program));
        EXPECT_FALSE(glIsShader(shader));
        program = otherProgram;
        shader = moved.shader();
    }
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsShader(shader));
}

} // namespace
