/*
 * Puts the export's settings in front of the loop that renders: the player creates a VideoLoop,
 * keeps no copy of its settings, and passes the loop's progress signal on as its own.
 */
#include "video/videoplayer.h"

#include "video/videoloop.h"

#include <algorithm>
#include <cmath>

VideoPlayer::VideoPlayer(QObject *parent) : Renderer(std::make_unique<VideoLoop>(), parent)
{
    connect(&_loop(), &VideoLoop::frameWritten, this, &VideoPlayer::frameWritten);
}

VideoLoop &VideoPlayer::_loop() const
{
    // The cast is unchecked and holds because the constructor gives Renderer a VideoLoop.
    return static_cast<VideoLoop &>(loop());
}

int VideoPlayer::framerate() const { return _loop().settings.framerate; }
void VideoPlayer::setFramerate(int framerate) { _loop().settings.framerate = framerate; }
QString VideoPlayer::output() const { return _loop().settings.output; }
void VideoPlayer::setOutput(const QString &output) { _loop().settings.output = output; }
std::optional<int> VideoPlayer::quality() const { return _loop().settings.quality; }
void VideoPlayer::setQuality(std::optional<int> quality) { _loop().settings.quality = quality; }
bool VideoPlayer::preview() const { return _loop().settings.preview; }
void VideoPlayer::setPreview(bool preview) { _loop().settings.preview = preview; }
int VideoPlayer::firstFrame() const { return _loop().settings.firstFrame; }
std::optional<int> VideoPlayer::endFrame() const { return _loop().settings.endFrame; }

void VideoPlayer::setFrames(int first, std::optional<int> end)
{
    _loop().settings.firstFrame = first;
    _loop().settings.endFrame = end;
}

Renderer::Resolution VideoPlayer::previewSize(Resolution resolution)
{
    const auto [width, height] = resolution;
    // The 1.0 stops enlarging. 1080x1920 gives min(1, 0.593, 0.1875), so the window is 203x360.
    const double scale =
        std::min({1.0, double(PreviewLimit.first) / width, double(PreviewLimit.second) / height});
    // A very flat picture would round to a height of 0: 4000x1 scales by 0.16, and the 1 keeps a
    // pixel.
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}
