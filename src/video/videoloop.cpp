#include "video/videoloop.h"

#include "common/numbertext.h"
#include "common/orderlyend.h"
#include "music/track.h"
#include "render/frametiming.h"
#include "render/glerrors.h"
#include "render/offscreencontext.h"
#include "render/pipeline.h"
#include "render/renderer.h"
#include "video/encoder.h"
#include "video/frameconverter.h"
#include "video/readbackring.h"
#include "video/videoplayer.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

// Out of memory anywhere in the queue of errors: a target or a frame that OpenGL could not
// make, which would leave black or stale pictures in the file.
void failOnOutOfMemory(Resolution resolution)
{
    const auto errors = takeGlErrors();
    if (std::find(errors.begin(), errors.end(), GLenum(GL_OUT_OF_MEMORY)) != errors.end())
        throw std::runtime_error("OpenGL has not enough memory for the render targets of " +
                                 std::to_string(resolution.first) + "x" + std::to_string(resolution.second));
}

} // namespace


void VideoLoop::run(Renderer &renderer)
{
    const Showing &settings = renderer.showing();
    const FrameTiming timing(settings.framerate.value_or(FrameTiming::DefaultRate));
    const Resolution resolution = renderer.resolution();
    Track &track = *renderer.track();
    const double duration = track.duration();
    const int last = timing.frameCount(duration);
    const auto range = FrameTiming::range(settings.firstFrame, settings.endFrame, last);
    if (!range)
        throw std::runtime_error(FrameTiming::emptyRangeMessage(settings.firstFrame, settings.endFrame, last));
    const auto [first, end] = *range;
    const int total = range->count();

    const auto [width, height] = resolution;
    Encoder::Settings encoding;
    encoding.width = width;
    encoding.height = height;
    encoding.framerate = timing.rate();
    // Silence, for a production without music, of the production's length.
    encoding.music = track.file();
    if (track.isSilent())
        encoding.silence = duration;
    encoding.output = settings.video().string();
    encoding.quality = settings.quality;
    encoding.firstFrame = first;
    encoding.frames = total;
    if (first > 0 || end < last) {
        encoding.musicStart = timing.frameTime(first);
        encoding.musicLength = timing.frameTime(total);
    }
    // ffmpeg takes a twentieth of a second to start: it does so while the context and the
    // shaders are made. It writes under a temporary name, renamed onto the output only
    // once the file is whole, so a run that fails leaves an existing file as it was.
    Encoder encoder(encoding);

    const std::string durationText = shortestDecimal(duration);
    int frame = first;
    int written = 0;
    std::optional<OrderlyEnd::Scope> finishing;
    {
        // Every GL object goes before ffmpeg is waited for, while it finishes the file.
        // An export is never full screen, and never waits for the display.
        std::unique_ptr<GlWindow> window;
        std::unique_ptr<OffscreenContext> context;
        if (settings.preview)
            window = renderer.openWindow(false, 0, VideoPlayer::previewSize(resolution));
        else
            context = std::make_unique<OffscreenContext>();
        Pipeline pipeline(renderer.offlineSettings(timing));
        if (!pipeline.load())
            throw std::runtime_error(pipeline.failureMessage());
        pipeline.precalc();
        failOnOutOfMemory(resolution);
        FrameConverter converter(encoder.pixelFormat(), resolution, pipeline.finalTexture(),
                                 pipeline.finalFramebuffer());
        ReadbackRing ring(ReadbackBufferCount, converter.planes());
        assert(ring.frameBytes() == encoder.frameBytes() && "the planes read are the frame the encoder takes");
        emit renderer.loaded();

        const auto pollQuit = [&] {
            SDL_Event event;
            while (window && SDL_PollEvent(&event)) {
                if (GlWindow::isQuitEvent(event, true))
                    renderer.stop();
            }
        };
        const auto writeFrame = [&] {
            ring.take(first + written, encoder.acquire());
            encoder.submit();
            ++written;
            emit frameWritten(written, total);
        };

        // Passes that read their previous frames need the frames before the first drawn, so
        // that the file shows what an export from frame 0 shows; they are not encoded.
        for (int before = pipeline.historyStart(first); renderer.isRunning() && before < first; ++before) {
            std::cout << "pre-roll " << shortestDecimal(timing.frameTime(before)) << ' ' << durationText << std::endl;
            pollQuit();
            pipeline.setTime(timing.frameTime(before));
            pipeline.draw(before);
            failOnOutOfMemory(resolution);
            if (window)
                _showPreview(*window, resolution, pipeline.finalFramebuffer());
        }

        while (renderer.isRunning() && frame < end) {
            // The progress line: the frame's time and the music's, each the shortest decimal that
            // reads back as the same double. Flushed: whoever reads the lines through a pipe (a
            // job runner, a log) sees each at once.
            std::cout << shortestDecimal(timing.frameTime(frame)) << ' ' << durationText << std::endl;
            pollQuit();
            pipeline.setTime(timing.frameTime(frame));
            pipeline.draw(frame);
            converter.convert();
            ring.read(frame);
            failOnOutOfMemory(resolution);
            if (frame - first - written >= ring.size() - 1)
                writeFrame();
            if (window)
                _showPreview(*window, resolution, pipeline.finalFramebuffer());
            renderer.countFrameShown();
            ++frame;
        }
        // From here the file is finished in order, however long ffmpeg takes to close it: a
        // signal's watchdog lets it, so that a stop keeps what was drawn.
        finishing.emplace();
        while (first + written < frame)
            writeFrame();
    }
    std::cout.flush();
    // Stopped before any frame was written (in the pre-roll): there is no video to keep,
    // and an existing file stays. The encoder's end kills ffmpeg and removes its file.
    if (written == 0)
        return;
    encoder.finish();
}

void VideoLoop::_showPreview(GlWindow &window, Resolution resolution, GLuint finalFramebuffer)
{
    // The frame, scaled down into the window; the final target stays the read source.
    const auto [width, height] = resolution;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(window.window(), &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, finalFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    window.swap();
}
