#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of pixel-pack buffers: glReadPixels into one returns at once, and the bytes are
// taken out a few frames later, when the GPU has long finished with them. Frames are
// read as packed BGR rows, bottom row first, as the encoder takes them.
//
// Made and used on the render thread with the context current.
class ReadbackRing
{
public:
    ReadbackRing(int count, std::size_t frameBytes);
    ~ReadbackRing();
    ReadbackRing(const ReadbackRing &) = delete;
    ReadbackRing &operator=(const ReadbackRing &) = delete;

    // Starts reading the bound framebuffer's picture into the buffer of frame.
    void read(int frame, int width, int height);
    // Copies the picture of frame, read earlier, to destination. Throws std::runtime_error
    // when OpenGL cannot map it.
    void take(int frame, std::uint8_t *destination);

    int size() const { return int(_buffers.size()); }

private:
    std::vector<GLuint> _buffers;
    std::size_t _frameBytes;
};
