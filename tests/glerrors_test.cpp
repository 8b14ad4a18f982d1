// OpenGL may keep one error of each kind queued (Mesa keeps only the first): every one
// is read, oldest first, so an out-of-memory behind another error is not missed.

#include "render/glerrors.h"
#include "render/offscreencontext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GlErrorsTest, EveryQueuedErrorIsTakenOldestFirst)
{
    const OffscreenContext context;
    EXPECT_TRUE(takeGlErrors().empty());
    glEnable(GL_TEXTURE_2D + 12345);   // not a capability: GL_INVALID_ENUM
    glLineWidth(-1.0f);                // GL_INVALID_VALUE
    const std::vector<GLenum> errors = takeGlErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), GLenum(GL_INVALID_ENUM));
    for (const GLenum error : errors)
        EXPECT_TRUE(error == GL_INVALID_ENUM || error == GL_INVALID_VALUE) << error;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "an error was left queued";
}

// What a maker of targets asks: out of memory or not, the queue is left empty for the
// next one to ask.
TEST(GlErrorsTest, OutOfMemoryIsAskedOfEveryQueuedErrorAndTakesThemAll)
{
    const OffscreenContext context;
    EXPECT_FALSE(takeGlOutOfMemory());
    glEnable(GL_TEXTURE_2D + 12345);   // GL_INVALID_ENUM
    EXPECT_FALSE(takeGlOutOfMemory());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "an error was left queued";
}

} // namespace
