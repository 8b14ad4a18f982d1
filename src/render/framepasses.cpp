/*
 * Creates the float render targets of the fixed passes and tells each pass which framebuffer it
 * draws into. Texture i is attached to framebuffer i and stays bound to texture unit i, so a later
 * pass can sample an earlier pass's picture without rebinding. The final framebuffer is borrowed:
 * it is handed out for the post pass but not deleted here.
 */
#include "render/framepasses.h"

FramePasses::FramePasses(Resolution resolution, GLuint finalFramebuffer) : _finalFramebuffer(finalFramebuffer)
{
    // Every pass draws at the run's resolution, whatever the window's size.
    glViewport(0, 0, resolution.first, resolution.second);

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
        // Null data only reserves the storage; the contents are undefined until something is drawn
        // into the target.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, resolution.first, resolution.second, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[i], 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

FramePasses::~FramePasses()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(BufferCount, _framebuffers.data());
    glDeleteTextures(BufferCount, _textures.data());
}

GLuint FramePasses::framebuffer(Pass pass) const
{
    switch (pass) {
    case Pass::PrecalcColors: return _framebuffers[0];
    case Pass::ThreeD: return _framebuffers[1];
    case Pass::Post: return _finalFramebuffer;
    }
    return 0;
}
