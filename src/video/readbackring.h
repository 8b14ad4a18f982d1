#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of pixel-pack buffers: glReadPixels into one returns at once, and the bytes are
// taken out a few frames later, when the GPU has long finished with them. Each frame is
// one picture of the bound framebuffer read whole, rows packed without padding, as the
// encoder takes it (FrameConverter lays its target out so).
//
// Made and used on the render thread with the context current.
class ReadbackRing
{
public:
    // What one read takes from the framebuffer: its rectangle from (0, 0), and the
    // format and type of glReadPixels.
    struct Picture
    {
        int width = 0;
        int height = 0;
        GLenum format = GL_RGB;
        GLenum type = GL_UNSIGNED_BYTE;
        std::size_t bytes() const;
    };

    ReadbackRing(int count, const Picture &picture);
    ~ReadbackRing();
    ReadbackRing(const ReadbackRing &) = delete;
    ReadbackRing &operator=(const ReadbackRing &) = delete;

    // Starts reading the bound framebuffer's picture into the buffer of frame.
    void read(int frame);
    // Copies the picture of frame, read earlier, to destination (picture.bytes() of it).
    // Throws std::runtime_error when OpenGL cannot map it.
    void take(int frame, std::uint8_t *destination);

    int size() const { return int(_buffers.size()); }

private:
    std::vector<GLuint> _buffers;
    Picture _picture;
    std::size_t _frameBytes;
};
