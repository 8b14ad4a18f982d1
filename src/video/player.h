#pragma once

// The export: the player that renders every frame off-line (VideoPlayer), the ffmpeg
// child that encodes them (Encoder), the ring they are read back through, and the
// progress window with its wiring.

#include "render/renderer.h"

#include <QString>

#include <epoxy/gl.h>

#include <optional>
#include <string>

// Renders the production off-line into a video: frame after frame at a fixed rate, each
// frame's time taken from its number, read back and piped with the music into ffmpeg.
// The picture depends only on the frame number, so every export of a production is the
// same whatever the machine's speed. The final pass draws into an off-screen target of
// the export's size and the frames are read from there, so neither the screen's size nor
// a window covering the preview changes the file; the preview is a small window showing
// the frames scaled down (its keys end the export), or no window and no display at all.
class VideoPlayer : public Renderer
{
    Q_OBJECT

public:
    // Frames in flight between drawing and the encoder's queue: the read-back of one
    // overlaps the drawing of the next.
    static constexpr int ReadbackBufferCount = 3;
    static constexpr int DefaultFramerate = 60;

    explicit VideoPlayer(QObject *parent = nullptr);

    int framerate() const { return _framerate; }
    void setFramerate(int framerate) { _framerate = framerate; }
    // The output file, whose name chooses the format (ExportFormat).
    QString output() const { return _output; }
    void setOutput(const QString &output) { _output = output; }
    // The format's --quality; none means its default.
    std::optional<int> quality() const { return _quality; }
    void setQuality(std::optional<int> quality) { _quality = quality; }
    // The time frame n shows, in seconds: its number over the frame rate.
    double frameTime(int frame) const { return double(frame) / _framerate; }
    // A small window showing the frames (true), or an off-screen context with no window,
    // which needs no display server (false).
    bool preview() const { return _preview; }
    void setPreview(bool preview) { _preview = preview; }
    // The frames first to end - 1 of the whole export; frame n still shows time n / framerate,
    // and the file carries the music of the same span. An end past the music's last
    // frame, or none, means the last frame.
    void setFrames(int first, std::optional<int> end)
    {
        _firstFrame = first;
        _endFrame = end;
    }
    int firstFrame() const { return _firstFrame; }
    std::optional<int> endFrame() const { return _endFrame; }

    // The frames of a whole export: every n with n / framerate < duration.
    static int frameCount(double duration, int framerate);
    // The frames [first, end) that an export asked for first:end renders of a music of
    // frames frames: an end past the last frame, or none, means the last. None when the
    // request holds none of the music's frames.
    struct FrameRange { int first; int end; };
    static std::optional<FrameRange> frameRange(int first, std::optional<int> end, int frames);
    // The preview window's size: resolution scaled down to fit PreviewLimit, never up.
    static Resolution previewSize(Resolution resolution);
    static constexpr Resolution PreviewLimit{640, 360};

    // A number as the progress line shows it: the shortest decimal that reads back as the
    // same double, with at least one digit after the point.
    static std::string formatNumber(double value);

signals:
    // After each frame handed to the encoder: written of the total frames of this export.
    void frameWritten(int written, int total);

protected:
    int _run() override;

private:
    void _showPreview(GlWindow &window, GLuint finalFramebuffer) const;

    int _framerate = DefaultFramerate;
    QString _output = "morvelin.mp4";
    std::optional<int> _quality;
    bool _preview = true;
    int _firstFrame = 0;
    std::optional<int> _endFrame;
};
