// iSpectrum is a function of the picture's time: the Debug window paused at a time shows
// the same pixels as the export's frame for that time.
#include "debug/debugplayer.h"
#include "common/resourcedirectory.h"
#include "music/track.h"
#include "video/videoplayer.h"

#include "support/spectrumprobe.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QSignalSpy>
#include <QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Width = 64;
constexpr int Height = 16;
constexpr double Seconds = 1.0;

const char *const SpectrumShader = SpectrumProbeShader;

// Red, green and blue of every pixel, rows from the top of the picture.
using Picture = std::vector<std::uint8_t>;

// A stand-in for ffmpeg on the search path that keeps the frames it is fed, exactly as the
// renderer read them back, in the file named by MORVELIN_TEST_FRAMES.
class FrameKeeper
{
public:
    FrameKeeper(const fs::path &folder, const fs::path &frames) : _oldPath(std::getenv("PATH"))
    {
        fs::create_directories(folder);
        const fs::path program = folder / "ffmpeg";
        std::ofstream(program) << "#!/bin/sh\nexec cat > \"$MORVELIN_TEST_FRAMES\"\n";
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", (folder.string() + ":" + _oldPath).c_str(), 1);
        setenv("MORVELIN_TEST_FRAMES", frames.c_str(), 1);
    }
    ~FrameKeeper()
    {
        setenv("PATH", _oldPath.c_str(), 1);
        unsetenv("MORVELIN_TEST_FRAMES");
    }

private:
    std::string _oldPath;
};

class SpectrumLiveExportTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        folder = TestEnvironment::scratch() / "spectrum-live-export";
        fs::remove_all(folder);
        const fs::path resources = folder / "resources";
        fs::create_directories(resources / "textures");
        const fs::path source = MORVELIN_SOURCE_RESOURCES;
        for (const char *file : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
            fs::copy_file(source / file, resources / file);
        std::ofstream(resources / "graphics.frag") << SpectrumShader;
        // A glide: every moment of the music sounds different, so a picture of the wrong
        // moment cannot pass for the right one.
        Tone::makeSweep(resources / "track.mp3", Seconds, 200.0, 8000.0);
        ResourceDirectory::setPath(resources);
    }

    // The Debug window's picture at each frame's time, the music stopped and moved there.
    std::map<int, Picture> debugPictures(const std::vector<int> &frames)
    {
        std::map<int, Picture> pictures;
        DebugPlayer player;
        player.setResolution({Width, Height});
        player.setWindowed(true);
        player.setTrack(std::make_unique<Track>(player.production(), false));
        QSignalSpy loaded(&player, &Renderer::loaded);
        QSignalSpy failed(&player, &Renderer::failed);
        player.start();
        EXPECT_TRUE(loaded.wait(60000)) << "the Debug player did not load";
        // A production without a title is named after its folder.
        const auto window = XDisplay::waitForWindow("^resources$");
        EXPECT_TRUE(window.has_value());
        if (window && loaded.count() > 0) {
            const QRect geometry = XDisplay::geometry(*window);
            EXPECT_EQ(geometry.size(), QSize(Width, Height));
            for (int frame : frames) {
                player.track()->seek(frame / 60.0);
                // A frame presented after the next one began has read the new time; two
                // more make sure that one has reached the screen.
                // Counted on the render thread, as each frame is presented.
                const int seen = player.framesShown();
                EXPECT_TRUE(QTest::qWaitFor([&] { return player.framesShown() >= seen + 4; }, 60000));
                const QImage shot = XDisplay::screenshot().copy(geometry);
                Picture &picture = pictures[frame];
                for (int y = 0; y < Height; ++y) {
                    for (int x = 0; x < Width; ++x) {
                        const QRgb rgb = shot.pixel(x, y);
                        picture.insert(picture.end(), {std::uint8_t(qRed(rgb)), std::uint8_t(qGreen(rgb)),
                                                       std::uint8_t(qBlue(rgb))});
                    }
                }
            }
        }
        player.stop();
        player.join();
        EXPECT_EQ(failed.count(), 0) << (failed.isEmpty() ? "" : failed.first().first().toString().toStdString());
        return pictures;
    }

    // Every frame of the export, as the renderer read it back for the encoder.
    std::vector<Picture> exportPictures()
    {
        const fs::path frames = folder / "frames.rgb";
        std::vector<Picture> pictures;
        {
            const FrameKeeper keeper(folder / "bin", frames);
            VideoPlayer player;
            player.setResolution({Width, Height});
            player.setTrack(std::make_unique<Track>(player.production(), false));
            // Images take the pixels as rendered: upright RGB.
            player.setOutput(QString::fromStdString((folder / "%05d.png").string()));
            QSignalSpy stopped(&player, &Renderer::stopped);
            QSignalSpy failed(&player, &Renderer::failed);
            player.start();
            EXPECT_TRUE(stopped.wait(120000)) << "the export did not end";
            player.join();
            EXPECT_EQ(failed.count(), 0) << (failed.isEmpty() ? "" : failed.first().first().toString().toStdString());
        }
        std::ifstream stream(frames, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
        const std::size_t frameBytes = std::size_t(Width) * Height * 3;
        EXPECT_EQ(bytes.size() % frameBytes, 0u);
        for (std::size_t start = 0; start + frameBytes <= bytes.size(); start += frameBytes)
            pictures.emplace_back(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + frameBytes));
        return pictures;
    }

    fs::path folder;
};

TEST_F(SpectrumLiveExportTest, DebugWindowAtATimeShowsTheExportsFrameForIt)
{
    const std::vector<int> frames{0, 1, 2, 31, 59};
    const std::map<int, Picture> live = debugPictures(frames);
    const std::vector<Picture> exported = exportPictures();
    ASSERT_EQ(exported.size(), std::size_t(Seconds * 60));
    ASSERT_EQ(live.size(), frames.size());

    for (int frame : frames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Picture &shown = live.at(frame);
        const Picture &written = exported[frame];
        int differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            differing += shown[i] != written[i];
        EXPECT_EQ(differing, 0) << "of " << shown.size() << " bytes";
    }
    // The fixture tells moments apart: consecutive frames differ, and only the first,
    // which hears nothing yet, is silence (row 0 all black in red and green).
    for (int frame = 1; frame < int(exported.size()); ++frame)
        EXPECT_NE(exported[frame], exported[frame - 1]) << "frames " << frame - 1 << " and " << frame;
    const auto silentSpectrum = [](const Picture &picture) {
        // Pixels 0..511 counted from the bottom row are row 0's texels: the picture's bottom 8 rows.
        for (int y = Height - 8; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (picture[(std::size_t(y) * Width + x) * 3] != 0 || picture[(std::size_t(y) * Width + x) * 3 + 1] != 0)
                    return false;
        return true;
    };
    EXPECT_TRUE(silentSpectrum(exported[0]));
    EXPECT_FALSE(silentSpectrum(exported[30]));
}

} // namespace
