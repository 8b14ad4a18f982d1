/*
 * Keeps a fixed set of pixel-pack buffers and picks one by frame number modulo their count, so a
 * frame has to be taken before a read of a later frame reaches the same buffer: with three, frame
 * 3 overwrites frame 0.
 */
#include "video/readbackring.h"

#include <cstring>
#include <stdexcept>

ReadbackRing::ReadbackRing(int count, std::size_t frameBytes) : _buffers(count), _frameBytes(frameBytes)
{
    glGenBuffers(count, _buffers.data());
    for (GLuint buffer : _buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(frameBytes), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

ReadbackRing::~ReadbackRing()
{
    glDeleteBuffers(GLsizei(_buffers.size()), _buffers.data());
}

void ReadbackRing::read(int frame, int width, int height)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
    // The default alignment of 4 would pad rows: 2 BGR pixels are 6 bytes and would take 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer means offset 0 in it.
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void ReadbackRing::take(int frame, std::uint8_t *destination)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
    const void *pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(_frameBytes), GL_MAP_READ_BIT);
    if (!pixels)
        throw std::runtime_error("cannot read the rendered frame back from OpenGL");
    std::memcpy(destination, pixels, _frameBytes);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}
