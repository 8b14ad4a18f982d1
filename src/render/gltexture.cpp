/*
 * Gives a new GlObject name its sampling parameters and a single level 0 image, working through
 * the active unit's 2D binding.
 */
#include "render/gltexture.h"

GlTexture::GlTexture(Resolution size, GLint internalFormat, GLenum filter, GLenum wrap, Pixels pixels)
    : _texture(GlObject::Kind::Texture)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, _texture.name());
    // Magnification accepts only GL_NEAREST or GL_LINEAR, and the same value serves both ways, so
    // a mipmap filter cannot be passed here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.first, size.second, 0, pixels.format, pixels.type,
                 pixels.data);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}
