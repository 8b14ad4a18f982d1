/*
 * Makes a framebuffer with one RGBA8 colour renderbuffer for off-screen rendering and deletes both
 * at the end; for a window it makes nothing. The constructor checks the size against the
 * implementation's limits, then creates the objects and tests them, and throws with the size in
 * the message if either step fails. An OpenGL context must be current in the constructor when
 * off-screen, and in the destructor when there is something to delete.
 */
#include "render/finaltarget.h"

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
    if (width > widthLimit || height > heightLimit) {
        std::ostringstream message;
        message << "the size " << width << "x" << height << " is larger than this OpenGL implementation can render ("
                << widthLimit << "x" << heightLimit << " at most)";
        throw std::runtime_error(message.str());
    }

    // OpenGL keeps errors until they are read, so older ones are cleared here; otherwise the check
    // below could blame this target for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, _colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
    // The status concerns the bound framebuffer, so it is read before the binding goes back to 0.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE) {
        // A constructor that throws gets no destructor call, so the two objects must be deleted
        // here.
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteRenderbuffers(1, &_colour);
        std::ostringstream message;
        message << "cannot make an off-screen target of " << width << "x" << height << " pixels (OpenGL "
                << (error == GL_OUT_OF_MEMORY ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                << std::hex << status << ")";
        throw std::runtime_error(message.str());
    }
}

FinalTarget::~FinalTarget()
{
    if (_framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteRenderbuffers(1, &_colour);
    }
}
