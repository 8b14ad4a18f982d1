/*
 * Renders a range of the music's frames at a fixed rate and hands them to the encoder. _run()
 * checks the range before it starts ffmpeg, then draws each frame, starts its readback into the
 * ring and, some frames later, copies the oldest one from the ring into an encoder buffer. After
 * the loop the frames still in the ring are drained and the encoder is finished, whether the end
 * was reached or the run was stopped.
 */
#include "video/player.h"

#include "music/track.h"
#include "render/offscreencontext.h"
#include "render/pipeline.h"
#include "video/encoder.h"
#include "video/readbackring.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

VideoPlayer::VideoPlayer(QObject *parent) : Renderer(parent) {}

std::string VideoPlayer::formatNumber(double value)
{
    // Fixed notation: the plain shortest form would turn 0.0001 into "1e-04". The longest
    // fixed form of a finite double (the smallest subnormal) takes some 330 characters.
    char text[400];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. It
    // adds no terminating zero, so result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string number(text, result.ptr);
    // Only whole numbers get the suffix: 5 becomes "5.0", while "inf" and "nan" are caught by
    // their letters.
    if (number.find_first_of(".ni") == std::string::npos)
        number += ".0";
    return number;
}

// The smallest count whose frames cover the duration: 10.01 s at 60 frames per second is 600.6, so
// 601. The first loop drops a last frame that would start at or after the end, the second adds one
// while the end is uncovered. Needs a framerate above zero; a duration of zero or less gives 0.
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

// The tighter side sets one scale for both, and 1.0 keeps small pictures from growing. With a
// limit of 1280x720, 3840x1600 would become 1280x533. A very narrow picture keeps at least one
// pixel a side.
Renderer::Resolution VideoPlayer::previewSize(Resolution resolution)
{
    const auto [width, height] = resolution;
    const double scale =
        std::min({1.0, double(PreviewLimit.first) / width, double(PreviewLimit.second) / height});
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}


// The end is exclusive and cut to the frames there are: 100 to 500 of 300 gives 100 to 300, and a
// first frame of 300 gives none.
std::optional<VideoPlayer::FrameRange> VideoPlayer::frameRange(int first, std::optional<int> end, int frames)
{
    const int last = std::min(end.value_or(frames), frames);
    if (first < 0 || first >= last)
        return std::nullopt;
    return FrameRange{first, last};
}

int VideoPlayer::_run()
{
    // An export is never full screen, and never waits for the display.
    std::unique_ptr<GlWindow> window;
    // Declared ahead of the pipeline and the ring, so the OpenGL context is destroyed after them.
    std::unique_ptr<OffscreenContext> context;
    if (_preview)
        window = _openWindow(false, 0, previewSize(resolution()));
    else
        context = std::make_unique<OffscreenContext>();
    RenderSettings renderSettings = _renderSettings(true);
    renderSettings.frameRate = _framerate;
    renderSettings.fixedTimestep = true;
    Pipeline pipeline(renderSettings);
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());
    pipeline.precalc();
    // OpenGL tells of a failed allocation only through its error flag, so it is read here, before
    // any frame is drawn.
    if (glGetError() == GL_OUT_OF_MEMORY)
        throw std::runtime_error("OpenGL has not enough memory for the render targets of " +
                                 std::to_string(resolution().first) + "x" + std::to_string(resolution().second));

    const double duration = track()->duration();
    const int last = frameCount(duration, _framerate);
    const auto range = frameRange(_firstFrame, _endFrame, last);
    if (!range)
        throw std::runtime_error("the frames " + std::to_string(_firstFrame) + ":" +
                                 std::to_string(_endFrame.value_or(last)) + " hold none of the music's " +
                                 std::to_string(last) + " frames");
    const auto [first, end] = *range;
    const int total = end - first;

    const auto [width, height] = resolution();
    Encoder::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.framerate = _framerate;
    settings.music = track()->file();
    settings.output = _output.toStdString();
    settings.quality = _quality;
    settings.firstFrame = first;
    // A full export leaves the span unset, so the music runs to its own end instead of being cut
    // at a frame's time.
    if (first > 0 || end < last) {
        settings.musicStart = frameTime(first);
        settings.musicLength = frameTime(total);
    }
    // Comes before the ring, which takes its buffer size from it, and before the first frame, so
    // an unusable output fails early.
    Encoder encoder(settings);
    ReadbackRing ring(ReadbackBufferCount, encoder.frameBytes());
    emit loaded();

    const std::string durationText = formatNumber(duration);
    int frame = first;
    int written = 0;
    // Moves the oldest unwritten frame, first + written, on to the encoder. acquire() may block
    // here, which holds rendering to the encoder's pace.
    const auto writeFrame = [&] {
        ring.take(first + written, encoder.acquire());
        encoder.submit();
        ++written;
        emit frameWritten(written, total);
    };

    while (_isRunning() && frame < end) {
        // Flushed: whoever reads the lines through a pipe (a job runner, a log) sees each at once.
        std::cout << formatNumber(frameTime(frame)) << ' ' << durationText << std::endl;
        SDL_Event event;
        // Without a window no events are polled. After a stop the current frame is still drawn and
        // counted, since the loop's condition is tested only at its next turn.
        while (window && SDL_PollEvent(&event)) {
            if (GlWindow::isQuitEvent(event, true))
                stop();
        }
        pipeline.setTime(frameTime(frame));
        pipeline.draw(frame);
        ring.read(frame, width, height);
        // Writes once the ring is full, which frees a slot for the next read. In a ring of 3,
        // frames 0 and 1 are only read, and frame 2 sends off frame 0; the delay gives the
        // readbacks time to complete.
        if (frame - first - written >= ring.size() - 1)
            writeFrame();
        if (window)
            _showPreview(*window, pipeline.passes().finalFramebuffer());
        _frameShown();
        ++frame;
    }
    // The frames still in the ring, fewer than its size, go out in order before finish() closes
    // the encoder's input.
    while (first + written < frame)
        writeFrame();
    std::cout.flush();
    encoder.finish();
    return 0;
}

void VideoPlayer::_showPreview(GlWindow &window, GLuint finalFramebuffer) const
{
    // The frame, scaled down into the window; the final target stays the read source.
    const auto [width, height] = resolution();
    // Asked for in pixels at each frame, as these can differ from the window's size on a
    // high-density display.
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(window.window(), &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, finalFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    window.swap();
}
