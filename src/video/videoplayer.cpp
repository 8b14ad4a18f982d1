/*
 * Reads and writes the export's settings in the base Renderer's Showing, and passes on the loop's
 * signal for each frame written. The constructor makes the loop, the setters fill the Showing
 * before the start, and VideoLoop::run() reads it and asks previewSize() for the window.
 */
#include "video/videoplayer.h"

#include "render/frametiming.h"
#include "video/videoloop.h"

#include <algorithm>
#include <cmath>

VideoPlayer::VideoPlayer(Showing showing, QObject *parent)
    : Renderer(std::make_unique<VideoLoop>(), std::move(showing), parent)
{
    connect(&_loop(), &VideoLoop::frameWritten, this, &VideoPlayer::frameWritten);
}

VideoLoop &VideoPlayer::_loop() const
{
    // The cast is unchecked: it holds because the constructor hands the base a VideoLoop.
    return static_cast<VideoLoop &>(loop());
}

int VideoPlayer::framerate() const { return showing().framerate.value_or(FrameTiming::DefaultRate); }
void VideoPlayer::setFramerate(int framerate) { changeShowing().framerate = framerate; }
std::optional<int> VideoPlayer::quality() const { return showing().quality; }
void VideoPlayer::setQuality(std::optional<int> quality) { changeShowing().quality = quality; }
bool VideoPlayer::preview() const { return showing().preview; }
void VideoPlayer::setPreview(bool preview) { changeShowing().preview = preview; }
int VideoPlayer::firstFrame() const { return showing().firstFrame; }
std::optional<int> VideoPlayer::endFrame() const { return showing().endFrame; }

QString VideoPlayer::output() const
{
    return QString::fromStdString(showing().video().string());
}

void VideoPlayer::setOutput(const QString &output)
{
    changeShowing().output = output.toStdString();
}

void VideoPlayer::setFrames(int first, std::optional<int> end)
{
    changeShowing().firstFrame = first;
    changeShowing().endFrame = end;
}

Renderer::Resolution VideoPlayer::previewSize(Resolution resolution)
{
    const auto [width, height] = resolution;
    const double scale =
        std::min({1.0, double(PreviewLimit.first) / width, double(PreviewLimit.second) / height});
    // 1080x1920 is scaled by min(1, 0.593, 0.1875) to 203x360, as 202.5 rounds up. The floor of 1
    // keeps a flat picture such as 4000x2 from a height of 0.
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}
