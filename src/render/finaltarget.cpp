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

    while (glGetError() != GL_NO_ERROR) {
    }
    // A texture, so that a pass after the last (an export's conversion) can read it.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &_colour);
    glBindTexture(GL_TEXTURE_2D, _colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteTextures(1, &_colour);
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
        glDeleteTextures(1, &_colour);
    }
}
