#pragma once

#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

// A video file read back as a player would: its streams as ffprobe counts them, its
// pictures as ffmpeg decodes them. For tests and benchmarks.
class MediaFile
{
public:
    struct Streams {
        int count = 0;
        // codec_name, profile, pix_fmt, width, height, nb_read_frames, duration, bit_rate
        // and the colour tags: color_range, color_space, color_transfer, color_primaries
        QJsonObject video;
        QJsonObject audio;
        int frames() const;
    };

    // Each throws std::runtime_error when ffprobe or ffmpeg cannot read the file.
    static Streams probe(const std::filesystem::path &file);
    // The video's frames as 8-bit RGB, one string of width × height × 3 bytes per frame,
    // every frame the file holds (none dropped or doubled to a frame rate).
    static std::vector<std::string> rgbFrames(const std::filesystem::path &file, int width, int height);
    // Where a stream ends, in seconds: the latest end of its packets (time stamp and
    // duration), which every container tells, where some give no stream duration.
    // stream is ffprobe's "v" or "a".
    static double streamEnd(const std::filesystem::path &file, const char *stream);
    // The loudest of the sound's samples, decoded to 16 bits, as a magnitude (0 for
    // silence). Throws std::runtime_error when the file has no sound ffmpeg decodes.
    static int loudestSample(const std::filesystem::path &file);
};
