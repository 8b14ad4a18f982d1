/*
 * Gives a render pass one or two textures to draw into, each with its own framebuffer, and swaps
 * the two after a draw so that the last picture can be read while the next is made. The
 * constructor makes and clears them, or throws; drawn() has to follow each draw, since it does the
 * swap and refreshes the smaller levels. The bindings saved here are put back, so callers keep
 * their own state.
 */
#include "render/passtarget.h"

#include "render/glerrors.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

const char *formatName(PassList::Format format)
{
    switch (format) {
    case PassList::Format::Rgba8: return "rgba8";
    case PassList::Format::Rgba16F: return "rgba16f";
    case PassList::Format::Rgba32F: return "rgba32f";
    }
    return "";
}

// Four channels of 1, 2 or 4 bytes each; bytes() multiplies this by the pixels.
std::size_t bytesPerPixel(PassList::Format format)
{
    switch (format) {
    case PassList::Format::Rgba8: return 4;
    case PassList::Format::Rgba16F: return 8;
    case PassList::Format::Rgba32F: return 16;
    }
    return 16;
}

} // namespace

GLenum PassTarget::internalFormat(PassList::Format format)
{
    switch (format) {
    case PassList::Format::Rgba8: return GL_RGBA8;
    case PassList::Format::Rgba16F: return GL_RGBA16F;
    case PassList::Format::Rgba32F: return GL_RGBA32F;
    }
    return GL_RGBA32F;
}

PassTarget::PassTarget(Resolution size, PassList::Format format, bool keepsPreviousFrame, bool mipmaps)
    : _size(size)
    , _format(format)
    , _count(keepsPreviousFrame ? 2 : 1)
    , _mipmaps(mipmaps)
{
    const auto [width, height] = size;
    // OpenGL keeps an error until it is read, so older ones are taken now and not blamed on this
    // target below.
    takeGlErrors();
    GLint boundFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundFramebuffer);
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    for (int i = 0; i < _count; ++i) {
        // The channels' samplers decide how it is read; these serve a reader without one.
        _textures[i] = GlTexture(size, GLint(internalFormat(format)), GL_LINEAR, GL_CLAMP_TO_EDGE,
                                 {GL_RGBA, GL_FLOAT, nullptr});
        _framebuffers[i] = GlObject(GlObject::Kind::Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffers[i].name());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textures[i].name(), 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Stopping here keeps the failing status for the message; a second round would overwrite
        // it.
        if (status != GL_FRAMEBUFFER_COMPLETE)
            break;
    }
    // Restored before the check below, so the caller's framebuffer is bound again even when this
    // throws.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(boundFramebuffer));
    const bool outOfMemory = takeGlOutOfMemory();
    if (outOfMemory || status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream message;
        message << "cannot make a " << formatName(format) << " target of " << width << "x" << height
                << " pixels (OpenGL " << (outOfMemory ? "is out of memory" : "refuses the framebuffer")
                << ", status 0x" << std::hex << status << ")";
        throw std::runtime_error(message.str());
    }
    _back = _count - 1;
    // Textures made without data have undefined pixels; a pass reading its previous frame on the
    // first one would see them.
    clear();
}

void PassTarget::drawn()
{
    // With a single picture both indexes are the same and the swap changes nothing.
    std::swap(_front, _back);
    if (_mipmaps) {
        GLint boundTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glBindTexture(GL_TEXTURE_2D, texture());
        // Drawing fills only the full-size level, so the smaller ones would still show an older
        // picture without this.
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    }
}

void PassTarget::clear()
{
    GLint boundFramebuffer = 0;
    GLint boundTexture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    // glClearBuffer leaves the clear colour, which others set and rely on, as it was.
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Both pictures are cleared, and their smaller levels rebuilt from the zeros, so no older
    // frame shows through at any level.
    for (int i = 0; i < _count; ++i) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffers[i].name());
        glClearBufferfv(GL_COLOR, 0, zero);
        if (_mipmaps) {
            glBindTexture(GL_TEXTURE_2D, _textures[i].name());
            glGenerateMipmap(GL_TEXTURE_2D);
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(boundFramebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
}

std::size_t PassTarget::bytes() const
{
    // Widened before multiplying: 16384x16384 at 16 bytes is 2^32, too much for an int. For
    // 640x360 in rgba8 a level is 921600 bytes, 1228800 with mipmaps, and twice that for two
    // pictures.
    const std::size_t level = std::size_t(_size.first) * std::size_t(_size.second) * bytesPerPixel(_format);
    // The smaller levels together add a third at most.
    const std::size_t levels = _mipmaps ? level + level / 3 : level;
    return levels * std::size_t(_count);
}
