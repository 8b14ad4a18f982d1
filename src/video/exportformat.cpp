#include "video/exportformat.h"

#include "common/textscanner.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

struct Entry
{
    ExportFormat::Kind kind;
    const char *extension;
    const char *filter; // the save dialog's name for it
    const char *description;
};

// In the save dialog's order, after "All Supported Files".
const Entry Entries[] = {
    {ExportFormat::Kind::Mp4, ".mp4", "MP4 video, H.264", "H.264"},
    {ExportFormat::Kind::Mov, ".mov", "QuickTime for editing, ProRes 4444", "ProRes 4444"},
    {ExportFormat::Kind::Mkv, ".mkv", "Matroska, lossless FFV1", "FFV1, lossless"},
    {ExportFormat::Kind::WebM, ".webm", "WebM for web pages, VP9", "VP9"},
    {ExportFormat::Kind::PngSequence, ".png", "PNG images, one per frame", "PNG images, lossless"},
};

const Entry &entry(ExportFormat::Kind kind)
{
    return *std::find_if(std::begin(Entries), std::end(Entries), [kind](const Entry &e) { return e.kind == kind; });
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && lowered(text.substr(text.size() - end.size())) == end;
}

// One frame number field as ffmpeg's image muxer fills it (%d, %5d, %05d), the name's only
// '%', with no folder after it and .png at the end: the text before the field, none when
// output is no such name. A width of three digits is one of two led by a 0 ("%005d").
std::optional<std::string> sequencePattern(const std::string &output)
{
    const std::size_t field = output.find('%');
    if (field == std::string::npos)
        return std::nullopt;
    TextScanner scan(std::string_view(output).substr(field + 1));
    const std::string_view width = scan.readDigits();
    if (width.size() > 3 || (width.size() == 3 && width[0] != '0') || !scan.skip('d'))
        return std::nullopt;
    if (scan.rest().find_first_of("%/") != std::string_view::npos)
        return std::nullopt;
    return output.substr(0, field);
}

// ffmpeg's tags for BT.709 pictures, and their range (full: "pc", limited: "tv").
std::vector<std::string> bt709Tags(const std::string &range)
{
    return {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", range};
}

// The frames, already in the codec's pixel format, joined with the music into the streams
// [video] and [audio].
const std::string Joined = "[0:v][1:a]concat=n=1:v=1:a=1[video][audio]";

} // namespace

std::optional<ExportFormat> ExportFormat::fromOutput(const std::string &output)
{
    if (endsWith(output, ".png")) {
        if (!sequencePattern(output))
            return std::nullopt;
        return ExportFormat(Kind::PngSequence);
    }
    for (const Entry &e : Entries)
        if (e.kind != Kind::PngSequence && endsWith(output, e.extension))
            return ExportFormat(e.kind);
    return std::nullopt;
}

std::string ExportFormat::acceptedNames()
{
    return ".mp4, .mov, .mkv or .webm, or numbered PNG images such as frames/%05d.png";
}

std::string ExportFormat::fileDialogFilters()
{
    std::string all;
    std::string each;
    for (const Entry &e : Entries) {
        all += std::string(all.empty() ? "" : " ") + "*" + e.extension;
        each += std::string(";;") + e.filter + " (*" + e.extension + ")";
    }
    return "All Supported Files (" + all + ")" + each;
}

std::string ExportFormat::completeName(const std::string &name, int filterIndex)
{
    if (name.empty() || fromOutput(name))
        return name;
    // A PNG name means images whatever the filter: it lacks only the frame number.
    if (endsWith(name, ".png"))
        return name.substr(0, name.size() - 4) + "%05d" + name.substr(name.size() - 4);
    const int count = int(std::size(Entries));
    const Entry &chosen = filterIndex >= 1 && filterIndex <= count ? Entries[filterIndex - 1] : Entries[0];
    if (chosen.kind == Kind::PngSequence)
        return name + "%05d.png";
    return name + chosen.extension;
}

const char *ExportFormat::pixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Yuv420p: return "yuv420p";
    case PixelFormat::Yuv444p10le: return "yuv444p10le";
    case PixelFormat::Bgr0: return "bgr0";
    case PixelFormat::Rgb24: return "rgb24";
    }
    return "";
}

std::size_t ExportFormat::frameBytes(PixelFormat format, int width, int height)
{
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    switch (format) {
    case PixelFormat::Yuv420p: return pixels + 2 * (pixels / 4);
    case PixelFormat::Yuv444p10le: return pixels * 3 * 2;
    case PixelFormat::Bgr0: return pixels * 4;
    case PixelFormat::Rgb24: return pixels * 3;
    }
    return 0;
}

ExportFormat::PixelFormat ExportFormat::pixelFormat() const
{
    switch (_kind) {
    // What every player decodes: 4:2:0 with the BT.709 matrix, at full range (measured
    // closest to the shader's colours in browsers).
    case Kind::Mp4:
    case Kind::WebM:
        return PixelFormat::Yuv420p;
    // ProRes 4444 as editors take it: 10-bit 4:4:4 at limited range, the studio range
    // every editor expects of ProRes.
    case Kind::Mov:
        return PixelFormat::Yuv444p10le;
    // FFV1's lossless RGB is 8-bit BGR with an unused byte: the rendered pixels as they are.
    case Kind::Mkv:
        return PixelFormat::Bgr0;
    case Kind::PngSequence:
        return PixelFormat::Rgb24;
    }
    return PixelFormat::Rgb24;
}

std::vector<std::string> ExportFormat::pictureTags() const
{
    switch (pixelFormat()) {
    case PixelFormat::Yuv420p: return bt709Tags("pc");
    case PixelFormat::Yuv444p10le: return bt709Tags("tv");
    case PixelFormat::Bgr0:
    case PixelFormat::Rgb24: return {};
    }
    return {};
}

std::string ExportFormat::description() const
{
    return entry(_kind).description;
}

std::optional<ExportFormat::Quality> ExportFormat::quality() const
{
    switch (_kind) {
    case Kind::Mp4:
        return Quality{0, 51, 18, "-crf", "H.264 CRF"};
    case Kind::WebM:
        // libvpx's constant quality, with 31 as Google recommends for high definition.
        return Quality{0, 63, 31, "-crf", "VP9 CRF"};
    case Kind::Mov: // ProRes's profile sets its data rate
    case Kind::Mkv:
    case Kind::PngSequence:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string ExportFormat::checkQuality(int value) const
{
    const std::string extension = entry(_kind).extension;
    const auto range = quality();
    if (!range)
        return "--quality does not apply to " + extension + " (" + description() + ")";
    if (value < range->lowest || value > range->highest)
        return "--quality " + std::to_string(value) + " is outside " + std::to_string(range->lowest) + "-" +
               std::to_string(range->highest) + ", the " + range->name + " range of " + extension +
               " (lower is better, default " + std::to_string(range->standard) + ")";
    return {};
}

std::string ExportFormat::musicFile(const std::string &output) const
{
    const std::string prefix = sequencePattern(output).value_or(std::string());
    if (prefix.empty() || prefix.back() == '/')
        return prefix + "music.wav";
    return prefix + ".wav";
}

std::string ExportFormat::fileArgument(const std::string &path)
{
    // The file protocol takes the rest of the text as the path, unchanged.
    return "file:" + path;
}

std::vector<std::string> ExportFormat::outputArguments(const std::string &output, std::optional<int> quality,
                                                       int firstFrame) const
{
    const auto range = this->quality();
    const std::string level = range ? std::to_string(quality.value_or(range->standard)) : std::string();
    std::vector<std::string> words;
    const auto add = [&words](const std::vector<std::string> &more) { words.insert(words.end(), more.begin(), more.end()); };
    switch (_kind) {
    case Kind::Mp4:
        add({
            "-filter_complex", Joined,
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "libx264",
            "-profile:v", "high",
        });
        // Tagged with what the stream holds, so a player need not guess from the picture's size.
        add(bt709Tags("pc"));
        add({
            "-acodec", "mp3",
            "-crf", level,
            "-b:a", "320k",
            // The index first, so a web player can start before it has the whole file.
            "-movflags", "+faststart",
        });
        break;
    case Kind::Mov:
        // With uncompressed sound. The encoder writes the pictures' own colour tags
        // (pictureTags), not the options': a file without them is decoded with the BT.601
        // matrix, some 20 levels off.
        add({
            "-filter_complex", Joined,
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "prores_ks",
            "-profile:v", "4444",
            // Apple's vendor code: some editors trust only ProRes that carries it.
            "-vendor", "apl0",
        });
        add(bt709Tags("tv"));
        add({"-acodec", "pcm_s16le"});
        break;
    case Kind::Mkv:
        // Every frame a key frame, in slices coded in parallel, each checked.
        add({
            "-filter_complex", Joined,
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "ffv1",
            "-level", "3",
            "-g", "1",
            "-slices", "4",
            "-slicecrc", "1",
            "-color_primaries", "bt709",
            "-color_trc", "bt709",
            "-colorspace", "rgb",
            "-color_range", "pc",
            "-acodec", "flac",
        });
        break;
    case Kind::WebM:
        // As the MP4's pictures, at constant quality (-b:v 0), at libvpx's good speed with
        // its rows in parallel.
        add({
            "-filter_complex", Joined,
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "libvpx-vp9",
            "-crf", level,
            "-b:v", "0",
            "-deadline", "good",
            "-cpu-used", "4",
            "-row-mt", "1",
        });
        add(bt709Tags("pc"));
        add({"-acodec", "libopus", "-b:a", "192k"});
        break;
    case Kind::PngSequence:
        // Two files: the images numbered from the first frame's own number, and the whole
        // music, from its start, whatever the frames: frame n of any range lines up with it
        // at n/60 s, so ranges written one after the other fill one sequence.
        return {
            "-map", "0:v",
            "-vcodec", "png",
            "-f", "image2",
            "-start_number", std::to_string(firstFrame),
            "-y", fileArgument(output),
            "-map", "1:a",
            "-acodec", "pcm_s16le",
            "-y", fileArgument(musicFile(output)),
        };
    }
    add({"-y", fileArgument(output)});
    return words;
}

double ExportFormat::soundFrameSeconds() const
{
    return _kind == Kind::Mp4 ? 1152.0 / 44100.0 : 0.0;
}

std::vector<std::string> ExportFormat::remuxArguments(const std::string &output) const
{
    // The pictures keep their time stamps as the first file has them (a muxer would shift
    // them again by the sound codec's delay), and the music starts at 0, as the concat
    // filter starts it there in outputArguments, wherever its file's stamps begin.
    std::vector<std::string> words = {
        "-copyts", "-avoid_negative_ts", "disabled",
        "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-af", "asetpts=PTS-STARTPTS",
    };
    const auto add = [&words](const std::vector<std::string> &more) { words.insert(words.end(), more.begin(), more.end()); };
    switch (_kind) {
    case Kind::Mp4:
        add({"-acodec", "mp3", "-b:a", "320k", "-movflags", "+faststart"});
        break;
    case Kind::Mov:
        add({"-acodec", "pcm_s16le"});
        break;
    case Kind::Mkv:
        add({"-acodec", "flac"});
        break;
    case Kind::WebM:
        add({"-acodec", "libopus", "-b:a", "192k"});
        break;
    case Kind::PngSequence:
        break;
    }
    add({"-y", fileArgument(output)});
    return words;
}
