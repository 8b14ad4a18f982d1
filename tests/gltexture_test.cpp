// A texture made whole at once: the size, format, filter, wrap and pixels asked for, the
// texture bound before still bound after, and the name gone with its owner.

#include "render/gltexture.h"

#include "render/offscreencontext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Asks about the texture bound to GL_TEXTURE_2D at the time of the call, so the texture under test
// has to be bound first.
GLint parameter(GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Size and format belong to one mipmap level, not to the texture as a whole; level 0 is the
// full-size picture.
GLint levelParameter(GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

TEST(GlTextureTest, HasWhatItWasMadeWithAndLeavesTheBoundTexture)
{
    const OffscreenContext context;
    // A nonzero name is bound beforehand, so a constructor that simply ended by binding 0 would
    // fail the check in the loop.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);

    // A 3x2 of one byte a pixel: rows of three bytes, packed as the pixel store is set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char *name;
        Resolution size;
        GLint internalFormat;
        GLenum filter;
        GLenum wrap;
        const void *pixels;
    };
    const Case cases[] = {
        {"a float target", {37, 19}, GL_RGBA32F, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr},
        {"an 8-bit target", {4, 4}, GL_RGBA8, GL_NEAREST, GL_REPEAT, nullptr},
        {"bytes uploaded", {3, 2}, GL_R8, GL_NEAREST, GL_MIRRORED_REPEAT, bytes.data()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GlTexture texture = c.pixels ? GlTexture(c.size, c.internalFormat, c.filter, c.wrap,
                                                       {GL_RED, GL_UNSIGNED_BYTE, c.pixels})
                                           : GlTexture(c.size, c.internalFormat, c.filter, c.wrap);
        // The binding is read before the test binds the new texture itself, while it still shows
        // what the constructor left.
        GLint now = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
        EXPECT_EQ(GLuint(now), bound);

        glBindTexture(GL_TEXTURE_2D, texture.name());
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), c.size.first);
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), c.size.second);
        EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GLint(c.filter));
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GLint(c.filter));
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GLint(c.wrap));
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GLint(c.wrap));
        if (c.pixels) {
            std::vector<std::uint8_t> back(bytes.size());
            // With the default alignment of 4, the first three-byte row would be padded to 4 and
            // the read would span 7 bytes, past the end of the 6-byte vector.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, bytes);
        }
        // The next case compares against this binding again. Without this line, deleting the
        // texture at the end of the pass would reset the binding to 0.
        glBindTexture(GL_TEXTURE_2D, bound);
    }
    // GL errors stay queued until read, so one check here covers the calls of all the cases.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &bound);
}

TEST(GlTextureTest, TheNameGoesWithItsOwner)
{
    // Declared before the textures and so destroyed after them: their names are deleted while the
    // context still exists.
    const OffscreenContext context;
    GLuint name = 0;
    {
        GlTexture first({2, 2}, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
        name = first.name();
        const GlTexture moved(std::move(first));
        // The move has to empty its source, or both destructors would delete the same name.
        EXPECT_EQ(first.name(), 0u);
        EXPECT_EQ(moved.name(), name);
        EXPECT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));
}

} // namespace
