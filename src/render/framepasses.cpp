#include "render/framepasses.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

FramePasses::FramePasses(Resolution resolution, bool offscreenFinal)
{
    // Every pass draws at the run's resolution, whatever the window's size.
    glViewport(0, 0, resolution.first, resolution.second);
    if (offscreenFinal)
        _createFinalTarget(resolution);

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glGenTextures(BufferCount, _textures.data());
    glGenFramebuffers(BufferCount, _framebuffers.data());
    for (int i = 0; i < BufferCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, _textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, resolution.first, resolution.second, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[i], 0);
    }
}

FramePasses::~FramePasses()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(BufferCount, _framebuffers.data());
    glDeleteTextures(BufferCount, _textures.data());
    if (_finalTarget) {
        glDeleteFramebuffers(1, &_finalTarget);
        glDeleteRenderbuffers(1, &_finalColour);
    }
}

GLuint FramePasses::framebuffer(Pass pass) const
{
    switch (pass) {
    case Pass::PrecalcColors: return _framebuffers[0];
    case Pass::ThreeD: return _framebuffers[1];
    case Pass::Post: return _finalTarget;
    }
    return 0;
}

void FramePasses::_createFinalTarget(Resolution resolution)
{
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
    glGenRenderbuffers(1, &_finalColour);
    glBindRenderbuffer(GL_RENDERBUFFER, _finalColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &_finalTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, _finalTarget);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _finalColour);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream message;
        message << "cannot make an off-screen target of " << width << "x" << height << " pixels (OpenGL "
                << (error == GL_OUT_OF_MEMORY ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                << std::hex << status << ")";
        throw std::runtime_error(message.str());
    }
}
