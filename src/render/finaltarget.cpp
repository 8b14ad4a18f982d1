/*
 * Checks the size of an off-screen target against OpenGL's limits, then makes a texture and a
 * framebuffer that draws into it. For the window's framebuffer it makes neither, and a failure on
 * the way throws from the constructor.
 */
#include "render/finaltarget.h"

#include "render/glerrors.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

FinalTarget::FinalTarget(Resolution resolution, bool offscreen) : _resolution(resolution)
{
    if (!offscreen)
        return;
    const auto [width, height] = resolution;
    GLint renderbufferLimit = 0;
    GLint textureLimit = 0;
    GLint viewportLimit[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
    // The float targets are textures of the same size, and every pass covers the viewport.
    const int widthLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[0]});
    const int heightLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[1]});
    // One side too large is enough: with limits of 8192x8192, a size of 10000x100 is refused.
    if (width > widthLimit || height > heightLimit) {
        std::ostringstream message;
        message << "the size " << width << "x" << height << " is larger than this OpenGL implementation can render ("
                << widthLimit << "x" << heightLimit << " at most)";
        throw std::runtime_error(message.str());
    }

    // Takes the errors still pending from earlier calls, so that an old one is not blamed on this
    // target below.
    takeGlErrors();
    // A texture, so that a pass after the last (an export's conversion) can read it.
    _colour = GlTexture(resolution, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    _framebuffer = GlObject(GlObject::Kind::Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer.name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour.name(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool outOfMemory = takeGlOutOfMemory();
    // Unbound before the throw below, because the destructor does not run for an object whose
    // constructor threw.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (outOfMemory || status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream message;
        message << "cannot make an off-screen target of " << width << "x" << height << " pixels (OpenGL "
                << (outOfMemory ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                << std::hex << status << ")";
        throw std::runtime_error(message.str());
    }
}

FinalTarget::~FinalTarget()
{
    // The body runs before the members are destroyed, so the framebuffer is no longer bound when
    // it is deleted.
    if (_framebuffer.name())
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
