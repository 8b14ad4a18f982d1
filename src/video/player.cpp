#include "video/player.h"

#include "music/track.h"
#include "video/encoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

int VideoPlayer::frameCount(double duration, int framerate)
{
    // The rounded product may be one off where duration * framerate is nearly whole.
    int count = std::max(0, int(std::ceil(duration * framerate)));
    while (count > 0 && double(count - 1) / framerate >= duration)
        --count;
    while (double(count) / framerate < duration)
        ++count;
    return count;
}

Renderer::Resolution VideoPlayer::previewSize(Resolution resolution)
{
    const auto [width, height] = resolution;
    const double scale =
        std::min({1.0, double(PreviewLimit.first) / width, double(PreviewLimit.second) / height});
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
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

    // Starts reading the bound framebuffer's picture into the buffer of frame.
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
    if (_preview)
        _openWindow(false, 0, previewSize(_resolution));
    else
        _openOffscreen();
    _createFinalTarget();
    _setupTextures();
    if (!_loadShader())
        throw std::runtime_error(shaderFailureMessage(_error.value_or("")));
    _setupUniforms();
    _precalc();
    if (glGetError() == GL_OUT_OF_MEMORY)
        throw std::runtime_error("OpenGL has not enough memory for the render targets of " +
                                 std::to_string(_resolution.first) + "x" + std::to_string(_resolution.second));

    const double duration = track()->duration();
    const int last = frameCount(duration, _framerate);
    const int first = _firstFrame;
    const int end = std::min(_endFrame.value_or(last), last);
    if (first < 0 || first >= end)
        throw std::runtime_error("the frames " + std::to_string(first) + ":" +
                                 std::to_string(_endFrame.value_or(last)) + " hold none of the music's " +
                                 std::to_string(last) + " frames");
    const int total = end - first;

    const auto [width, height] = _resolution;
    Encoder::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.framerate = _framerate;
    settings.music = Track::trackFile();
    settings.output = _output.toStdString();
    if (first > 0 || end < last) {
        settings.musicStart = double(first) / _framerate;
        settings.musicLength = double(total) / _framerate;
    }
    Encoder encoder(settings);
    ReadbackRing ring(ReadbackBufferCount, encoder.frameBytes());
    emit loaded();

    const std::string durationText = formatNumber(duration);
    _frame = first;
    int written = 0;
    const auto writeFrame = [&] {
        ring.take(first + written, encoder.acquire());
        encoder.submit();
        ++written;
        emit frameWritten(written, total);
    };

    while (_running && _frame < end) {
        // Flushed: whoever reads the lines through a pipe (a job runner, a log) sees each at once.
        std::cout << formatNumber(time()) << ' ' << durationText << std::endl;
        SDL_Event event;
        while (_preview && SDL_PollEvent(&event)) {
            if (_isQuitEvent(event, true))
                _running = false;
        }
        _setTime(time());
        _draw();
        ring.read(_frame, width, height);
        if (_frame - first - written >= ring.size() - 1)
            writeFrame();
        if (_preview)
            _showPreview();
        ++_frame;
    }
    while (first + written < _frame)
        writeFrame();
    std::cout.flush();
    encoder.finish();

    emit stopped();
    return 0;
}

void VideoPlayer::_showPreview()
{
    // The frame, scaled down into the window; the final target stays the read source.
    const auto [width, height] = _resolution;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(_glWindow().window(), &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _finalFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    _glWindow().swap();
}
