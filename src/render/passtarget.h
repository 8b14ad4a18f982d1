#pragma once

#include "render/globject.h"
#include "render/gltexture.h"
#include "render/passlist.h"
#include "render/rendersettings.h"

#include <array>
#include <cstddef>

// What a pass of passes.ini draws into: a texture of its size and format with its
// framebuffer, or two of them when a channel reads the pass's previous frame. Then the
// pass draws into the back one and the two swap once it has drawn, names exchanged and no
// pixel copied: the front texture is always the last picture drawn, which a pass that runs
// later in the frame reads as this frame's and one that runs before it (or the pass
// itself) as the previous frame's. Every texture is cleared to 0 when made.
//
// Made on the render thread with the context current; its GL objects go with it.
class PassTarget
{
public:
    // What a target is made as: two targets of one shape can stand for each other.
    struct Shape
    {
        Resolution size;
        PassList::Format format;
        bool keepsPreviousFrame;
        bool mipmaps;

        bool operator==(const Shape &) const = default;
    };

    // Throws std::runtime_error when OpenGL cannot make it (no memory for it, or a
    // framebuffer it refuses), with the size and format in the message.
    PassTarget(Resolution size, PassList::Format format, bool keepsPreviousFrame, bool mipmaps);
    explicit PassTarget(const Shape &shape)
        : PassTarget(shape.size, shape.format, shape.keepsPreviousFrame, shape.mipmaps)
    {
    }

    // The framebuffer the pass draws into now.
    GLuint drawFramebuffer() const { return _framebuffers[_back].name(); }
    // The last picture drawn: what a channel reads.
    GLuint texture() const { return _textures[_front].name(); }
    // The pass has drawn into drawFramebuffer(): that picture becomes texture(), with
    // its smaller levels when a channel reads it through a trilinear sampler.
    void drawn();
    // Every picture 0 again: no previous frame, and nothing drawn.
    void clear();

    Resolution size() const { return _size; }
    Shape shape() const { return {_size, _format, _count == 2, _mipmaps}; }
    bool keepsPreviousFrame() const { return _count == 2; }
    // What the target's textures take on the GPU, their smaller levels included.
    std::size_t bytes() const;

    // OpenGL's internal format of a pass's format.
    static GLenum internalFormat(PassList::Format format);

private:
    Resolution _size;
    PassList::Format _format;
    int _count;
    bool _mipmaps;
    std::array<GlTexture, 2> _textures;
    std::array<GlObject, 2> _framebuffers;
    int _front = 0;
    int _back = 0;
};
