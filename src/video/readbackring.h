#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of pixel-pack buffers: glReadPixels into one returns at once, and the bytes are
// taken out a few frames later, when the GPU has long finished with them. A frame is one
// or more planes, each a rectangle of a framebuffer read one after the other into the
// buffer, rows packed without padding: the frame as the encoder takes it.
//
// Made and used on the render thread with the context current.
class ReadbackRing
{
public:
    // One rectangle read from (0, 0) of a framebuffer's colour attachment with
    // glReadPixels' format and type, its rows bottom first unless upright (Mesa's pack
    // inversion, where it has it). The window's own framebuffer is read from its back buffer.
    struct Plane
    {
        GLuint framebuffer = 0;
        int attachment = 0;
        int width = 0;
        int height = 0;
        GLenum format = GL_RGB;
        GLenum type = GL_UNSIGNED_BYTE;
        bool upright = false;
        std::size_t bytes() const;
    };

    ReadbackRing(int count, const std::vector<Plane> &planes);
    ~ReadbackRing();
    ReadbackRing(const ReadbackRing &) = delete;
    ReadbackRing &operator=(const ReadbackRing &) = delete;

    // Starts reading every plane into the buffer of frame; leaves the planes' last
    // framebuffer bound for reading.
    void read(int frame);
    // Copies the planes of frame, read earlier, to destination (frameBytes() of them).
    // Throws std::runtime_error when OpenGL cannot map it.
    void take(int frame, std::uint8_t *destination);

    int size() const { return int(_buffers.size()); }
    std::size_t frameBytes() const { return _frameBytes; }

private:
    std::vector<GLuint> _buffers;
    std::vector<Plane> _planes;
    std::size_t _frameBytes = 0;
};
