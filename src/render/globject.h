#pragma once

#include <epoxy/gl.h>

#include <utility>

// The name of one OpenGL texture, framebuffer or sampler, made with its owner and deleted
// with it: for the objects a load makes and the next load replaces (a chain's targets, its
// images), which must not outlive the owner that knew them. Moved, never copied; made and
// destroyed with the context current.
class GlObject
{
public:
    enum class Kind { Texture, Framebuffer, Sampler };

    GlObject() = default;
    explicit GlObject(Kind kind);
    ~GlObject();
    GlObject(GlObject &&other) noexcept
        : _kind(other._kind)
        , _name(std::exchange(other._name, 0))
    {
    }
    GlObject &operator=(GlObject &&other) noexcept;
    GlObject(const GlObject &) = delete;
    GlObject &operator=(const GlObject &) = delete;

    GLuint name() const { return _name; }

private:
    Kind _kind = Kind::Texture;
    GLuint _name = 0;
};
