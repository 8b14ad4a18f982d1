// Every export format as the program writes it through the video player: what ffprobe
// reads back (codec, pixel format, colour tags, frames, sound), the lossless ones equal to
// the rendered frames pixel for pixel, the others within two levels of the shader's
// saturated colours, the WebM in a real browser, and an image sequence cut short.

#include "common/resourcedirectory.h"
#include "music/track.h"
#include "support/browser.h"
#include "support/colour.h"
#include "support/mediafile.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "video/videoplayer.h"

#include <QJsonObject>
#include <QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


constexpr int Width = 160;
constexpr int Height = 90;
constexpr double Seconds = 0.2;
constexpr int Frames = 12;
// Above this row (counted from the top), six flat patches; below it, a picture of exact values.
constexpr int PatchRows = 60;

// Saturated colours that a wrong matrix or range moves by many levels, a grey and white:
// three columns and two rows of them, top-left first.
const std::vector<Colour> Patches = {{0, 192, 64},  {255, 128, 0},   {64, 128, 191},
                                     {200, 30, 30}, {128, 128, 128}, {255, 255, 255}};

// Every pixel is a whole number of levels, so the rendered frame is known exactly: the
// patches, then red the column, green the row and blue the frame number.
const char *const FormatShader = R"(#version 130
uniform vec2 iResolution;
uniform int iFrame;
uniform int iPass;
const vec3 patches[6] = vec3[6](vec3(0.0, 192.0, 64.0), vec3(255.0, 128.0, 0.0), vec3(64.0, 128.0, 191.0),
                                vec3(200.0, 30.0, 30.0), vec3(128.0), vec3(255.0));
void main() {
    int x = int(gl_FragCoord.x);
    int y = int(iResolution.y) - 1 - int(gl_FragCoord.y);
    vec3 colour = y < 60 ? patches[(y / 30) * 3 + x * 3 / int(iResolution.x)]
                         : vec3(float(x), float(y), float(iFrame % 256));
    gl_FragColor = vec4(colour / 255.0, 1.0);
})";

// The rendered frame's pixel at (x, y), counted from the top-left.
Colour rendered(int x, int y, int frame)
{
    if (y < PatchRows)
        return Patches[(y / 30) * 3 + x * 3 / Width];
    return {x, y, frame % 256};
}

std::vector<QPoint> patchCentres()
{
    std::vector<QPoint> centres;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            centres.emplace_back(column * Width / 3 + Width / 6, row * 30 + 15);
    return centres;
}

Colour pixel(const std::string &rgb, int x, int y)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(rgb.data()) + (std::size_t(y) * Width + x) * 3;
    return {bytes[0], bytes[1], bytes[2]};
}

struct Format
{
    const char *name;
    const char *output; // in the export's folder
    const char *codec;
    std::set<std::string> pixelFormats;
    const char *profile;    // empty: not checked
    const char *range;      // the colour tags; empty for images
    const char *colorSpace;
    const char *audioCodec;
    bool lossless;
};

const Format Formats[] = {
    {"Mp4", "video.mp4", "h264", {"yuvj420p", "yuv420p"}, "High", "pc", "bt709", "mp3", false},
    // ffmpeg's ProRes decoder gives 4444 pictures as 12-bit; the stream holds the 10-bit ones.
    {"Mov", "video.mov", "prores", {"yuv444p10le", "yuv444p12le"}, "4444", "tv", "bt709", "pcm_s16le", false},
    {"Mkv", "video.mkv", "ffv1", {"bgr0"}, "", "pc", "gbr", "flac", true},
    {"WebM", "video.webm", "vp9", {"yuv420p"}, "Profile 0", "pc", "bt709", "opus", false},
    {"PngSequence", "frames/%05d.png", "png", {"rgb24"}, "", "", "", "pcm_s16le", true},
};

fs::path imageFile(const fs::path &folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "%05d.png", frame);
    return folder / "frames" / name;
}

// Runs an export with the video player to its end, or until stopAfter frames are written;
// returns the failure, empty when there was none.
QString runExport(const fs::path &output, int stopAfter = 0, int *written = nullptr)
{
    VideoPlayer player;
    player.setResolution({Width, Height});
    player.setPreview(false);
    player.setTrack(std::make_unique<Track>(player.production(), false));
    player.setOutput(QString::fromStdString(output.string()));
    bool stopped = false;
    QString failure;
    int frames = 0;
    QObject::connect(&player, &Renderer::stopped, &player, [&] { stopped = true; });
    QObject::connect(&player, &Renderer::failed, &player, [&](const QString &message) { failure = message; });
    QObject::connect(&player, &VideoPlayer::frameWritten, &player, [&](int count, int) {
        frames = count;
        if (stopAfter > 0 && count == stopAfter)
            player.stop();
    });
    player.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 300000)) << "the export did not end";
    player.join();
    QCoreApplication::processEvents();
    if (written)
        *written = frames;
    return failure;
}

class ExportFormatsTest : public testing::TestWithParam<Format>
{
protected:
    // One production for every format; each format is exported once, by its first test
    // (CTest runs every test in a program of its own).
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        // The browser's suite uses the same production.
        if (!folder.empty())
            return;
        folder = TestEnvironment::scratch() / "exportformats";
        fs::remove_all(folder);
        const fs::path resources = folder / "resources";
        fs::create_directories(resources / "textures");
        for (const char *name : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
            fs::copy_file(fs::path(MORVELIN_SOURCE_RESOURCES) / name, resources / name);
        std::ofstream(resources / "graphics.frag") << FormatShader;
        Tone::make(resources / "track.mp3", Seconds);
        fs::create_directories(folder / "frames");
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        const Format &format = GetParam();
        if (!failures.contains(format.name)) {
            ResourceDirectory::setPath(folder / "resources");
            failures[format.name] = runExport(folder / format.output);
            ResourceDirectory::setPath({});
        }
        ASSERT_TRUE(failures[format.name].isEmpty()) << failures[format.name].toStdString();
    }

    // The pictures as ffmpeg decodes them, in RGB: the images one by one, a video whole.
    static std::vector<std::string> pictures(const Format &format)
    {
        if (std::string(format.codec) != "png")
            return MediaFile::rgbFrames(folder / format.output, Width, Height);
        std::vector<std::string> images;
        for (int frame = 0; frame < Frames; ++frame) {
            const auto decoded = MediaFile::rgbFrames(imageFile(folder, frame), Width, Height);
            if (decoded.size() == 1)
                images.push_back(decoded.front());
        }
        return images;
    }

    static inline fs::path folder;
    static inline std::map<std::string, QString> failures;
};

TEST_P(ExportFormatsTest, FfprobeReadsTheCodecTagsFramesAndSound)
{
    const Format &format = GetParam();
    const bool images = std::string(format.codec) == "png";
    // A sequence is its images, numbered from 0, and the music beside them.
    const fs::path probed = images ? imageFile(folder, 0) : folder / format.output;
    const MediaFile::Streams streams = MediaFile::probe(probed);
    const auto field = [&streams](const char *name) { return streams.video[name].toString().toStdString(); };
    EXPECT_EQ(field("codec_name"), format.codec);
    EXPECT_TRUE(format.pixelFormats.contains(field("pix_fmt"))) << field("pix_fmt");
    if (*format.profile) {
        EXPECT_EQ(field("profile"), format.profile);
    }
    if (*format.range) {
        EXPECT_EQ(field("color_range"), format.range);
        EXPECT_EQ(field("color_space"), format.colorSpace);
        EXPECT_EQ(field("color_transfer"), "bt709");
        EXPECT_EQ(field("color_primaries"), "bt709");
    }
    EXPECT_EQ(streams.video["width"].toInt(), Width);
    EXPECT_EQ(streams.video["height"].toInt(), Height);

    MediaFile::Streams sound = streams;
    if (images) {
        std::set<std::string> files;
        for (const auto &entry : fs::directory_iterator(folder / "frames"))
            files.insert(entry.path().filename().string());
        std::set<std::string> expected = {"music.wav"};
        for (int frame = 0; frame < Frames; ++frame)
            expected.insert(imageFile(folder, frame).filename().string());
        EXPECT_EQ(files, expected);
        sound = MediaFile::probe(folder / "frames" / "music.wav");
    } else {
        EXPECT_EQ(streams.count, 2);
        EXPECT_EQ(streams.frames(), Frames);
    }
    EXPECT_EQ(sound.audio["codec_name"].toString().toStdString(), format.audioCodec);
}

TEST_P(ExportFormatsTest, PicturesHoldTheRenderedColours)
{
    const Format &format = GetParam();
    const std::vector<std::string> decoded = pictures(format);
    ASSERT_EQ(decoded.size(), std::size_t(Frames));
    if (format.lossless) {
        // Every pixel of every frame, exactly; the first wrong one tells enough.
        for (int frame = 0; frame < Frames; ++frame)
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    ASSERT_EQ(text(pixel(decoded[frame], x, y)), text(rendered(x, y, frame)))
                        << "frame " << frame << ", pixel " << x << "," << y;
        return;
    }
    const auto centres = patchCentres();
    for (std::size_t i = 0; i < Patches.size(); ++i) {
        const Colour shown = pixel(decoded.front(), centres[i].x(), centres[i].y());
        EXPECT_LE(largestDifference(shown, Patches[i]), 2) << "drawn " << text(Patches[i]) << ", decoded " << text(shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportFormatsTest, testing::ValuesIn(Formats),
                         [](const testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

class WebMInBrowserTest : public ExportFormatsTest
{
};

TEST_P(WebMInBrowserTest, ChromiumPlaysItWithTheShadersColoursWithinFourLevels)
{
    const Browser::Video shown = Browser::playVideo(folder / GetParam().output, patchCentres());
    ASSERT_TRUE(shown.error.isEmpty()) << shown.error.toStdString();
    EXPECT_EQ(shown.width, Width);
    EXPECT_EQ(shown.height, Height);
    // The music's length, give or take Opus's lead-in and the last picture's 1/60 s.
    EXPECT_NEAR(shown.duration, Seconds, 0.05);
    ASSERT_EQ(shown.colours.size(), Patches.size());
    for (std::size_t i = 0; i < Patches.size(); ++i)
        EXPECT_LE(largestDifference(shown.colours[i], Patches[i]), 4)
            << "drawn " << text(Patches[i]) << ", shown " << text(shown.colours[i]);
}

INSTANTIATE_TEST_SUITE_P(Web, WebMInBrowserTest, testing::Values(Formats[3]),
                         [](const testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

// Cancelled like the progress window's Cancel, an image sequence keeps every image written,
// one per frame, numbered without a gap, and its music.
TEST(ExportFormatsCancel, CancelledImageSequenceKeepsTheImagesWritten)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
    const fs::path folder = TestEnvironment::scratch() / "exportformats-cancel";
    fs::remove_all(folder);
    const fs::path resources = folder / "resources";
    fs::create_directories(resources / "textures");
    for (const char *name : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
        fs::copy_file(fs::path(MORVELIN_SOURCE_RESOURCES) / name, resources / name);
    std::ofstream(resources / "graphics.frag") << FormatShader;
    Tone::make(resources / "track.mp3", 60.0);
    ResourceDirectory::setPath(resources);
    fs::create_directories(folder / "frames");

    int written = 0;
    const QString failure = runExport(folder / "frames" / "%05d.png", 10, &written);
    ResourceDirectory::setPath({});
    SDL_Quit();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The frame being drawn when the stop came is still written.
    ASSERT_GE(written, 10);
    ASSERT_LT(written, 3600);
    int images = 0;
    for (const auto &entry : fs::directory_iterator(folder / "frames"))
        images += entry.path().extension() == ".png";
    EXPECT_EQ(images, written);
    for (int frame = 0; frame < written; ++frame) {
        const auto decoded = MediaFile::rgbFrames(imageFile(folder, frame), Width, Height);
        ASSERT_EQ(decoded.size(), 1u) << imageFile(folder, frame);
        ASSERT_EQ(text(pixel(decoded.front(), 5, Height - 1)), text(rendered(5, Height - 1, frame)));
    }
    EXPECT_EQ(MediaFile::probe(folder / "frames" / "music.wav").audio["codec_name"], "pcm_s16le");
}

} // namespace
