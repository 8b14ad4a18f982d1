/*
 * Generates and deletes one OpenGL name through the calls its kind needs, with 0 standing for no
 * object.
 */
#include "render/globject.h"

GlObject::GlObject(Kind kind) : _kind(kind)
{
    switch (_kind) {
    case Kind::Texture: glGenTextures(1, &_name); break;
    case Kind::Framebuffer: glGenFramebuffers(1, &_name); break;
    case Kind::Sampler: glGenSamplers(1, &_name); break;
    }
}

GlObject::~GlObject()
{
    if (!_name)
        return;
    switch (_kind) {
    case Kind::Texture: glDeleteTextures(1, &_name); break;
    case Kind::Framebuffer: glDeleteFramebuffers(1, &_name); break;
    case Kind::Sampler: glDeleteSamplers(1, &_name); break;
    }
}

GlObject &GlObject::operator=(GlObject &&other) noexcept
{
    if (this != &other) {
        // The temporary takes the old name and deletes it at the end of this block, so the object
        // being replaced is not leaked.
        GlObject gone(std::move(*this));
        _kind = other._kind;
        _name = std::exchange(other._name, 0);
    }
    return *this;
}
