#include "video/player.h"

#include "track.h"
#include "video/encoder.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <stdexcept>

VideoPlayer::VideoPlayer(QObject *parent) : Renderer(parent) {}

VideoPlayer::~VideoPlayer()
{
    // The loop uses this class's members: it must end before they go.
    stop();
    join();
}

std::string VideoPlayer::formatNumber(double value)
{
    // Fixed notation: the plain shortest form would turn 0.0001 into "1e-04". The longest
    // fixed form of a finite double (the smallest subnormal) takes some 330 characters.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string number(text, result.ptr);
    if (number.find_first_of(".ni") == std::string::npos)
        number += ".0";
    return number;
}

namespace {

// A ring of pixel-pack buffers: glReadPixels into one returns at once, and the bytes are
// taken out a few frames later, when the GPU has long finished with them.
class ReadbackRing
{
public:
    ReadbackRing(int count, std::size_t frameBytes) : _buffers(count), _frameBytes(frameBytes)
    {
        glGenBuffers(count, _buffers.data());
        for (GLuint buffer : _buffers) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(frameBytes), nullptr, GL_STREAM_READ);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    // Starts reading the window's picture into the buffer of frame.
    void read(int frame, int width, int height)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    // Copies the picture of frame, read earlier, to destination.
    void take(int frame, std::uint8_t *destination)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[frame % _buffers.size()]);
        const void *pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(_frameBytes), GL_MAP_READ_BIT);
        if (!pixels)
            throw std::runtime_error("cannot read the rendered frame back from OpenGL");
        std::memcpy(destination, pixels, _frameBytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    int size() const { return int(_buffers.size()); }

private:
    std::vector<GLuint> _buffers;
    std::size_t _frameBytes;
};

} // namespace

int VideoPlayer::_run()
{
    // An export is never full screen, and never waits for the display.
    _openWindow(false, 0);
    _setupTextures();
    if (!_loadShader())
        throw std::runtime_error(shaderFailureMessage(_error.value_or("")));
    _setupUniforms();
    _precalc();

    const auto [width, height] = _resolution;
    Encoder::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.framerate = _framerate;
    settings.music = Track::trackFile();
    settings.output = _output.toStdString();
    Encoder encoder(settings);
    ReadbackRing ring(ReadbackBufferCount, encoder.frameBytes());
    emit loaded();

    const double duration = track()->duration();
    const std::string durationText = formatNumber(duration);
    int written = 0;
    const auto writeFrame = [&] {
        ring.take(written, encoder.acquire());
        encoder.submit();
        ++written;
    };

    while (_running && time() < duration) {
        std::cout << formatNumber(time()) << ' ' << durationText << '\n';
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (_isQuitEvent(event, true))
                _running = false;
        }
        _setTime(time());
        _draw();
        ring.read(_frame, width, height);
        if (_frame - written >= ring.size() - 1)
            writeFrame();
        _glWindow().swap();
        ++_frame;
    }
    while (written < _frame)
        writeFrame();
    std::cout.flush();
    encoder.finish();

    emit stopped();
    return 0;
}
