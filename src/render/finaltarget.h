#pragma once

#include "render/globject.h"
#include "render/gltexture.h"
#include "render/rendersettings.h"

#include <epoxy/gl.h>

// Where the picture goes: the window's own framebuffer, or an off-screen 8-bit RGBA
// target of the run's resolution when the frames are read back (an export, a profile,
// --check). The last pass draws into it, whichever passes come before.
//
// Made on the render thread with the context current; the GL objects go with it.
class FinalTarget
{
public:
    // Throws std::runtime_error when an off-screen target of that size cannot be made
    // (larger than the implementation renders, or no memory for it).
    FinalTarget(Resolution resolution, bool offscreen);
    ~FinalTarget();
    FinalTarget(const FinalTarget &) = delete;
    FinalTarget &operator=(const FinalTarget &) = delete;

    // 0, the window's own, unless the target is off-screen.
    GLuint framebuffer() const { return _framebuffer.name(); }
    // The off-screen target's picture as a texture (8-bit RGBA, nearest); 0 for the window's.
    GLuint texture() const { return _colour.name(); }
    Resolution resolution() const { return _resolution; }

private:
    Resolution _resolution;
    // The framebuffer goes before the texture it draws into.
    GlTexture _colour;
    GlObject _framebuffer;
};
