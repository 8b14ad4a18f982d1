#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What an export writes, chosen by the output's name: an MP4 for players and browsers, a
// QuickTime file of ProRes 4444 for editors, a lossless Matroska file, a WebM for web
// pages, or one PNG per frame with the music beside them. It knows each format's ffmpeg
// output arguments and its quality setting (--quality), so the command line, the
// launcher's save dialog and the encoder agree on every name; it starts nothing itself.
class ExportFormat
{
public:
    enum class Kind { Mp4, Mov, Mkv, WebM, PngSequence };

    // The pictures as they leave the GPU for ffmpeg, which takes them as they are: upright
    // (the top row first), planes and rows packed without padding.
    enum class PixelFormat {
        // 8-bit planes Y, U and V, one colour sample per 2x2 pixels, BT.709 at full range.
        Yuv420p,
        // Three whole planes of 10-bit samples in 16-bit little-endian words, BT.709 at limited range.
        Yuv444p10le,
        // 8-bit blue, green and red and an unused byte per pixel.
        Bgr0,
        // 8-bit red, green and blue per pixel.
        Rgb24,
    };
    // ffmpeg's name of a pixel format ("yuv420p").
    static const char *pixelFormatName(PixelFormat format);
    // The bytes of one picture of width x height (both even) in format.
    static std::size_t frameBytes(PixelFormat format, int width, int height);

    // The --quality a format takes: a whole number from lowest (the best picture, the
    // largest file) to highest, ffmpeg's option that takes it, and the value used when none is given.
    struct Quality
    {
        int lowest;
        int highest;
        int standard;
        std::string option; // "-crf"
        std::string name;   // "H.264 CRF", for messages and the manual
    };

    // The format a name asks for: by its extension, in any case, or a PNG sequence for a
    // name with one %d-style field (%d, %05d) ending in .png. None for any other name.
    static std::optional<ExportFormat> fromOutput(const std::string &output);
    // The names fromOutput accepts, for a message: ".mp4, .mov, .mkv, .webm or ...".
    static std::string acceptedNames();

    // For a save dialog: one filter per format ("MP4 video, H.264 (*.mp4)"), all of them
    // first in one filter, Qt's ";;"-separated form.
    static std::string fileDialogFilters();
    // The file a save dialog's answer stands for, when the name alone chooses no format: the
    // extension of the filter the user picked (an index into the formats' filters, all
    // formats at 0, which means MP4) is added, and a PNG name gets its frame number field
    // ("shot.png" becomes "shot%05d.png"). A name that already chooses a format stays.
    static std::string completeName(const std::string &name, int filterIndex);

    Kind kind() const { return _kind; }
    // What the format's codec takes, so that ffmpeg converts nothing.
    PixelFormat pixelFormat() const;
    // What the format is, in a few words ("ProRes 4444").
    std::string description() const;
    // None for the formats whose picture is not traded against size.
    std::optional<Quality> quality() const;
    // Empty when value fits the format's --quality, else the reason, naming the range.
    std::string checkQuality(int value) const;

    // Only for a PNG sequence: the music's file beside the images. The text before the
    // frame number field with ".wav" added, or "music.wav" in that folder when the text
    // is a folder or nothing ("frames/%05d.png" gives "frames/music.wav").
    std::string musicFile(const std::string &output) const;

    // ffmpeg's options for the frames' input, before it: their colours' tags, which the
    // pictures carry to the codec (some codecs write them from the pictures, not from the
    // output's options). None for RGB.
    std::vector<std::string> pictureTags() const;
    // ffmpeg's arguments after the inputs (the frames as stream 0, in pixelFormat(), and
    // the music as stream 1): the streams joined, codecs, tags and output files. quality
    // must fit (checkQuality); firstFrame numbers the first image of a sequence.
    std::vector<std::string> outputArguments(const std::string &output, std::optional<int> quality,
                                             int firstFrame) const;

    // ffmpeg's arguments after two inputs, a file of this format (stream 0) and the music
    // (stream 1), that write output with the file's pictures as they are and the music
    // encoded as outputArguments encodes it: an export that ended early gets the music of
    // its own frames this way. Not for a PNG sequence.
    std::vector<std::string> remuxArguments(const std::string &output) const;
    // The length of one frame of the format's sound codec where it is coarser than a
    // picture and a sound stream ends only on a whole one (MP3's 1152 samples at 44.1 kHz,
    // 26 ms), in seconds; 0 where the codec or the container ends the sound on its sample.
    double soundFrameSeconds() const;

    // A path as an ffmpeg argument that names that file whatever the path looks like: ffmpeg
    // reads "name:rest" as a protocol and "-name" as an option.
    static std::string fileArgument(const std::string &path);

private:
    explicit ExportFormat(Kind kind) : _kind(kind) {}

    Kind _kind;
};
