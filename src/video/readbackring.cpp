/*
 * Brings frames from the GPU to memory through buffers picked by frame number modulo the ring's
 * size. read() queues a frame's planes into its buffer, and take() later maps that same buffer and
 * copies it out. With three buffers, frames 0 and 3 share one, so frame 0 must be taken before
 * read(3) overwrites it.
 */
#include "video/readbackring.h"

#include <cstring>
#include <stdexcept>

std::size_t ReadbackRing::Plane::bytes() const
{
    std::size_t channels = 1;
    switch (format) {
    case GL_RG: channels = 2; break;
    case GL_RGB:
    case GL_BGR: channels = 3; break;
    case GL_RGBA:
    case GL_BGRA: channels = 4; break;
    default: channels = 1; break;
    }
    const std::size_t size = type == GL_UNSIGNED_SHORT ? 2 : 1;
    // A 480x1080 GL_RGBA plane of bytes gives 480 * 1080 * 4 * 1 = 2073600.
    return std::size_t(width) * std::size_t(height) * channels * size;
}

ReadbackRing::ReadbackRing(int count, const std::vector<Plane> &planes) : _buffers(count), _planes(planes)
{
    for (const Plane &plane : _planes)
        _frameBytes += plane.bytes();
    glGenBuffers(count, _buffers.data());
    for (GLuint buffer : _buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(_frameBytes), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

ReadbackRing::~ReadbackRing()
{
    glDeleteBuffers(GLsizei(_buffers.size()), _buffers.data());
}

void ReadbackRing::read(int frame)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
    // The default alignment of 4 would pad rows whose length is no multiple of 4, and the planes
    // would no longer match the offsets taken from bytes().
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::size_t offset = 0;
    for (const Plane &plane : _planes) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, plane.framebuffer);
        glReadBuffer(plane.framebuffer ? GLenum(GL_COLOR_ATTACHMENT0 + plane.attachment) : GLenum(GL_BACK));
        if (plane.upright)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        // With a pack buffer bound, the last argument is a byte offset into it, not an address.
        glReadPixels(0, 0, plane.width, plane.height, plane.format, plane.type,
                     reinterpret_cast<void *>(static_cast<std::uintptr_t>(offset)));
        if (plane.upright)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        offset += plane.bytes();
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void ReadbackRing::take(int frame, std::uint8_t *destination)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
    // Mapping waits for the GPU if it is still writing this buffer.
    const void *pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(_frameBytes), GL_MAP_READ_BIT);
    if (!pixels)
        throw std::runtime_error("cannot read the rendered frame back from OpenGL");
    std::memcpy(destination, pixels, _frameBytes);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}
