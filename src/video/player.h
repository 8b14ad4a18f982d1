#pragma once

#include "renderer.h"

#include <QString>

#include <string>

// Renders the production off-line into a video: frame after frame at a fixed rate, each
// frame's time taken from its number, read back and piped with the music into ffmpeg.
// The picture depends only on the frame number, so every export of a production is the
// same whatever the machine's speed.
class VideoPlayer : public Renderer
{
    Q_OBJECT

public:
    // Frames in flight between drawing and the encoder's queue: the read-back of one
    // overlaps the drawing of the next.
    static constexpr int ReadbackBufferCount = 3;

    explicit VideoPlayer(QObject *parent = nullptr);
    ~VideoPlayer() override;

    int framerate() const { return _framerate; }
    void setFramerate(int framerate) { _framerate = framerate; }
    QString output() const { return _output; }
    void setOutput(const QString &output) { _output = output; }
    // The time of the frame about to be drawn, in seconds.
    double time() const { return double(_frame) / _framerate; }

    // A number as the progress line shows it: the shortest decimal that reads back as the
    // same double, with at least one digit after the point.
    static std::string formatNumber(double value);

protected:
    int _run() override;

private:
    int _framerate = 60;
    QString _output = "morvelin.mp4";
};
