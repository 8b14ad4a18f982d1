#pragma once

#include "render/globject.h"
#include "render/rendersettings.h"

#include <epoxy/gl.h>

// One 2D texture made whole at once: its size, internal format, filter (both ways) and
// wrap (both axes), and its pixels from memory or none (a target drawn into later). The
// texture bound on the active unit is the one bound before; an owner that keeps it bound
// to a unit binds it there itself, and sets the pixel store an upload needs (UploadState).
//
// Moved, never copied; made and destroyed with the context current.
class GlTexture
{
public:
    // Where the first level's pixels come from: no data leaves them to OpenGL.
    struct Pixels
    {
        GLenum format;
        GLenum type;
        const void *data;
    };

    GlTexture() = default;
    GlTexture(Resolution size, GLint internalFormat, GLenum filter, GLenum wrap, Pixels pixels);
    // 8-bit RGBA pixels left to OpenGL.
    GlTexture(Resolution size, GLint internalFormat, GLenum filter, GLenum wrap)
        : GlTexture(size, internalFormat, filter, wrap, {GL_RGBA, GL_UNSIGNED_BYTE, nullptr})
    {
    }

    GLuint name() const { return _texture.name(); }

private:
    GlObject _texture;
};
