#pragma once

#include "render/rendersettings.h"
#include "render/shaderinterface.h"

#include <epoxy/gl.h>

#include <array>

// The targets the passes draw into. Target 0 (precalculation) and target 1 (3D) are
// 32-bit float RGBA textures of the run's resolution, bound for the whole run to the
// texture units the shader reads them on; the post pass draws into the window, or into
// an off-screen 8-bit RGBA target when the frames are read back.
//
// Made on the render thread with the context current; the GL objects go with it.
class FramePasses
{
public:
    static constexpr int BufferCount = 2;

    // Throws std::runtime_error when an off-screen final target of that size cannot be
    // made (larger than the implementation renders, or no memory for it).
    FramePasses(Resolution resolution, bool offscreenFinal);
    ~FramePasses();
    FramePasses(const FramePasses &) = delete;
    FramePasses &operator=(const FramePasses &) = delete;

    // Binds the framebuffer the pass draws into.
    void begin(Pass pass) const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(pass)); }
    // Draws one rectangle over the whole viewport with the program in use.
    static void cover() { glRecti(-1, -1, 1, 1); }

    GLuint framebuffer(Pass pass) const;
    // The final pass's framebuffer: 0, the window's own, unless the target is off-screen.
    GLuint finalFramebuffer() const { return _finalTarget; }

private:
    void _createFinalTarget(Resolution resolution);

    std::array<GLuint, BufferCount> _textures{};
    std::array<GLuint, BufferCount> _framebuffers{};
    GLuint _finalTarget = 0;
    GLuint _finalColour = 0;
};
