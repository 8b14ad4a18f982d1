// An export looks like the real-time run: the colours the shader draws reach a player of the
// MP4 (ffmpeg's decoder, a real browser) as they show in a Release window, and the file is
// one that browsers and phones play (H.264 High 4:2:0, tagged BT.709, index at the front).

#include "common/resourcedirectory.h"
#include "support/browser.h"
#include "support/colour.h"
#include "support/mediafile.h"
#include "support/programrun.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "support/xdisplay.h"
#include "music/track.h"
#include "video/videoplayer.h"

#include <QJsonObject>
#include <QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Flat patches in three columns and two rows, top-left first: saturated colours that a
// wrong matrix or range shifts by many levels, a grey and white.
const std::vector<Colour> Patches = {{0, 192, 64},   {255, 128, 0},   {64, 128, 191},
                                     {200, 30, 30},  {128, 128, 128}, {255, 255, 255}};

const char *const PatchShader = R"(#version 130
uniform vec2 iResolution;
uniform int iPass;
const vec3 patches[6] = vec3[6](vec3(0.0, 192.0, 64.0), vec3(255.0, 128.0, 0.0), vec3(64.0, 128.0, 191.0),
                                vec3(200.0, 30.0, 30.0), vec3(128.0), vec3(255.0));
void main() {
    int column = min(int(3.0 * gl_FragCoord.x / iResolution.x), 2);
    int row = min(int(2.0 * (iResolution.y - gl_FragCoord.y) / iResolution.y), 1);
    gl_FragColor = vec4(patches[row * 3 + column] / 255.0, 1.0);
})";

// High definition: untagged video of this height is decoded with BT.709 by browsers, which
// is where a BT.601 conversion showed the wrong colours.
constexpr int Width = 1280;
constexpr int Height = 720;
constexpr double Seconds = 0.1;

// The middle of each patch in a picture of the given size.
std::vector<QPoint> patchCentres(int width, int height)
{
    std::vector<QPoint> centres;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            centres.emplace_back(width * (2 * column + 1) / 6, height * (2 * row + 1) / 4);
    return centres;
}

// The top-level boxes of an MP4 file, in file order.
std::vector<std::string> topLevelBoxes(const fs::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    std::vector<std::string> boxes;
    std::uint64_t offset = 0;
    const std::uint64_t size = fs::file_size(file);
    while (offset + 8 <= size) {
        unsigned char header[16];
        stream.seekg(std::streamoff(offset));
        stream.read(reinterpret_cast<char *>(header), 16);
        std::uint64_t length = (std::uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        if (length == 1) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | header[i];
        } else if (length == 0) {
            length = size - offset;
        }
        boxes.emplace_back(reinterpret_cast<const char *>(header + 4), 4);
        if (length < 8)
            break;
        offset += length;
    }
    return boxes;
}

class ExportColoursTest : public testing::Test
{
protected:
    // One export for every test: the production of patches through the video player,
    // as the program exports it.
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        const fs::path folder = TestEnvironment::scratch() / "exportcolours";
        fs::remove_all(folder);
        const fs::path resources = folder / "resources";
        fs::create_directories(resources / "textures");
        for (const char *name : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
            fs::copy_file(fs::path(MORVELIN_SOURCE_RESOURCES) / name, resources / name);
        std::ofstream(resources / "graphics.frag") << PatchShader;
        Tone::make(resources / "track.mp3", Seconds);
        ResourceDirectory::setPath(resources);

        video = folder / "patches.mp4";
        VideoPlayer player;
        player.setResolution({Width, Height});
        player.setTrack(std::make_unique<Track>(player.production(), false));
        player.setOutput(QString::fromStdString(video.string()));
        bool stopped = false;
        QString failure;
        QObject::connect(&player, &Renderer::stopped, &player, [&] { stopped = true; });
        QObject::connect(&player, &Renderer::failed, &player, [&](const QString &message) { failure = message; });
        player.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 300000)) << "the export did not end";
        player.join();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        ResourceDirectory::setPath({});
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override { ASSERT_TRUE(fs::exists(video)) << "no export to look at"; }

    static inline fs::path video;
};

TEST_F(ExportColoursTest, FileIsHighProfile420TaggedBt709FullRangeWithItsIndexFirst)
{
    const QJsonObject stream = MediaFile::probe(video).video;
    const auto field = [&stream](const char *name) { return stream[name].toString().toStdString(); };
    EXPECT_EQ(field("codec_name"), "h264");
    EXPECT_EQ(field("profile"), "High");
    // 8-bit 4:2:0; ffprobe names a full-range one yuvj420p.
    EXPECT_TRUE(field("pix_fmt") == "yuv420p" || field("pix_fmt") == "yuvj420p") << field("pix_fmt");
    EXPECT_EQ(field("color_range"), "pc");
    EXPECT_EQ(field("color_space"), "bt709");
    EXPECT_EQ(field("color_transfer"), "bt709");
    EXPECT_EQ(field("color_primaries"), "bt709");
    EXPECT_EQ(stream["width"].toInt(), Width);
    EXPECT_EQ(stream["height"].toInt(), Height);

    const std::vector<std::string> boxes = topLevelBoxes(video);
    const auto place = [&boxes](const char *type) { return std::find(boxes.begin(), boxes.end(), type) - boxes.begin(); };
    ASSERT_LT(place("moov"), std::ssize(boxes));
    ASSERT_LT(place("mdat"), std::ssize(boxes));
    EXPECT_LT(place("moov"), place("mdat")) << "the index comes after the pictures";
}

TEST_F(ExportColoursTest, FfmpegDecodesTheShadersColoursWithinTwoLevels)
{
    const std::vector<std::string> pictures = MediaFile::rgbFrames(video, Width, Height);
    ASSERT_FALSE(pictures.empty());
    const std::string &decoded = pictures.front();
    const auto centres = patchCentres(Width, Height);
    for (std::size_t i = 0; i < Patches.size(); ++i) {
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(decoded.data()) +
                          (std::size_t(centres[i].y()) * Width + centres[i].x()) * 3;
        const Colour shown{rgb[0], rgb[1], rgb[2]};
        EXPECT_LE(largestDifference(shown, Patches[i]), 2) << "drawn " << text(Patches[i]) << ", decoded " << text(shown);
    }
}

TEST_F(ExportColoursTest, ChromiumPlaysItWithTheShadersColoursWithinOneLevel)
{
    const Browser::Video shown = Browser::playVideo(video, patchCentres(Width, Height));
    ASSERT_TRUE(shown.error.isEmpty()) << shown.error.toStdString();
    EXPECT_EQ(shown.width, Width);
    EXPECT_EQ(shown.height, Height);
    // The music's length, give or take an MP3 frame and the last picture's 1/60 s.
    EXPECT_NEAR(shown.duration, Seconds, 0.05);
    ASSERT_EQ(shown.colours.size(), Patches.size());
    for (std::size_t i = 0; i < Patches.size(); ++i)
        EXPECT_LE(largestDifference(shown.colours[i], Patches[i]), 1)
            << "drawn " << text(Patches[i]) << ", shown " << text(shown.colours[i]);
}

// The real-time run is the reference the export is held to: its window shows exactly the
// shader's colours.
TEST(ReleaseColoursTest, ReleaseWindowShowsTheShadersColoursExactly)
{
    ProgramRun program;
    program.writeShader(PatchShader);
    program.start();
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher) << program.errors().toStdString();
    XDisplay::key(*launcher, "alt+r");
    XDisplay::key(*launcher, "alt+s");
    const auto player = XDisplay::waitForWindow("^Morvelin by Pallisto$");
    ASSERT_TRUE(player) << program.errors().toStdString();
    const QRect area = XDisplay::geometry(*player);
    const auto centres = patchCentres(area.width(), area.height());
    const auto colourAt = [&](std::size_t i) {
        const QColor c = XDisplay::pixel(area.x() + centres[i].x(), area.y() + centres[i].y());
        return Colour{c.red(), c.green(), c.blue()};
    };
    // The window is mapped before its first frame is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourAt(0) == Patches[0]; }, 20000)) << "shows " << text(colourAt(0));
    for (std::size_t i = 0; i < Patches.size(); ++i)
        EXPECT_EQ(text(colourAt(i)), text(Patches[i]));
    XDisplay::key(*player, "Escape");
    ASSERT_TRUE(program.waitForExit(15000));
    EXPECT_EQ(program.exitCode(), 0) << program.errors().toStdString();
}

} // namespace
