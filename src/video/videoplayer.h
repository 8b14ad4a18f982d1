#pragma once

// The export: the player that renders every frame off-line (VideoPlayer) with its loop,
// the ffmpeg child that encodes them (Encoder) in the format the output's name chooses
// (ExportFormat), the ring they are read back through, and the progress window with its
// wiring.

#include "render/renderer.h"

#include <QString>

#include <optional>
#include <string>

class VideoLoop;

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
    explicit VideoPlayer(Showing showing = {}, QObject *parent = nullptr);

    // The settings of the export; set before start().
    int framerate() const;
    void setFramerate(int framerate);
    // The output file, whose name chooses the format (ExportFormat).
    QString output() const;
    void setOutput(const QString &output);
    // The format's --quality; none means its default.
    std::optional<int> quality() const;
    void setQuality(std::optional<int> quality);
    // A small window showing the frames (true), or an off-screen context with no window,
    // which needs no display server (false).
    bool preview() const;
    void setPreview(bool preview);
    // The frames first to end - 1 of the whole export; frame n still shows time n / framerate,
    // and the file carries the music of the same span. An end past the music's last
    // frame, or none, means the last frame.
    void setFrames(int first, std::optional<int> end);
    int firstFrame() const;
    std::optional<int> endFrame() const;

    // The preview window's size: resolution scaled down to fit PreviewLimit, never up.
    static Resolution previewSize(Resolution resolution);
    static constexpr Resolution PreviewLimit{640, 360};

signals:
    // After each frame handed to the encoder: written of the total frames of this export.
    void frameWritten(int written, int total);

private:
    VideoLoop &_loop() const;
};
