#pragma once

#include "render/rendersettings.h"
#include "render/shaderinterface.h"

#include <epoxy/gl.h>

#include <array>

// The targets the fixed passes of graphics.frag draw into. Target 0 (precalculation) and
// target 1 (3D) are 32-bit float RGBA textures of the run's resolution, bound to the
// texture units the shader reads them on while the production has these passes; the post
// pass draws into the final target (FinalTarget). A production that declares passes of
// its own (passes.ini) has none of these.
//
// Made on the render thread with the context current; the GL objects go with it.
class FramePasses
{
public:
    static constexpr int BufferCount = 2;

    // Sets the viewport to the resolution, which every fixed pass draws at.
    FramePasses(Resolution resolution, GLuint finalFramebuffer);
    ~FramePasses();
    FramePasses(const FramePasses &) = delete;
    FramePasses &operator=(const FramePasses &) = delete;

    // Binds the framebuffer the pass draws into.
    void begin(Pass pass) const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(pass)); }
    // Draws one rectangle over the whole viewport with the program in use.
    static void cover() { glRecti(-1, -1, 1, 1); }

    GLuint framebuffer(Pass pass) const;
    // The post pass's: the final target's (Pipeline::finalFramebuffer()).
    GLuint finalFramebuffer() const { return _finalFramebuffer; }

private:
    std::array<GLuint, BufferCount> _textures{};
    std::array<GLuint, BufferCount> _framebuffers{};
    GLuint _finalFramebuffer = 0;
};
