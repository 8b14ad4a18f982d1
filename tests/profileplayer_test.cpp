// The profile's player on its render thread, with no display: told not to use timer
// queries, as where OpenGL has none, it says so once and measures the CPU side only.

#include "profile/profileplayer.h"

#include "common/resourcedirectory.h"
#include "music/track.h"
#include "support/testenvironment.h"
#include "support/tone.h"

#include <QFile>
#include <QTest>
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a scratch copy of the resources with a one-colour shader and a one-second tone, then
// plays five frames through a real ProfilePlayer. The resource path has to be set before the
// player is made, and the player has to finish before its output is read. The checks then go over
// the captured standard output, the CSV and the plot.
TEST(ProfilePlayerTest, WithoutTimerQueriesSaysSoOnceAndMeasuresTheCpuOnly)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const fs::path folder = TestEnvironment::scratch() / "profileplayer";
    // Leftovers of an earlier run would make the copy below throw, since it does not overwrite
    // existing files.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(MORVELIN_SOURCE_RESOURCES, folder / "resources", fs::copy_options::recursive);
    fs::remove(folder / "resources" / "sync.rocket");
    // graphics.frag draws only without the production's own passes.
    fs::remove(folder / "resources" / "passes.ini");
    std::ofstream(folder / "resources" / "graphics.frag")
        << "#version 130\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    Tone::make(folder / "resources" / "track.mp3", 1.0);
    ResourceDirectory::setPath(folder / "resources");

    testing::internal::CaptureStdout();
    {
        ProfilePlayer player;
        player.setTrack(std::make_unique<Track>(player.production(), false));
        player.setResolution({64, 36});
        player.setOutput(folder / "costs.csv");
        player.setFrames(0, 5);
        player.setTimerQueries(false);
        QString failure;
        // Without a context object the lambda runs in the thread that emits, so the message is
        // read only after join().
        QObject::connect(&player, &Renderer::failed, [&](const QString &message) { failure = message; });
        player.start();
        // Waiting this way keeps this thread's Qt events running, and a hung player fails the
        // expectation after 60 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player.is_alive(); }, 60000));
        player.join();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    const std::string output = testing::internal::GetCapturedStdout();
    ResourceDirectory::setPath({});
    SDL_Quit();

    const std::string notice = "OpenGL offers no timer queries here: measuring the CPU time of the frames only\n";
    EXPECT_EQ(output.find(notice), 0u) << output;
    // Searching from offset 1 skips the notice found at 0, so any match would be a second one.
    EXPECT_EQ(output.find(notice, 1), std::string::npos) << output;
    QFile csv(QString::fromStdString((folder / "costs.csv").string()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // The header and frames 0 to 4: the end given to setFrames is exclusive.
    ASSERT_EQ(lines.size(), 6);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 7);
        EXPECT_TRUE(fields[2].isEmpty() && fields[3].isEmpty() && fields[4].isEmpty() && fields[5].isEmpty())
            << lines[i].toStdString();
        EXPECT_GT(fields[6].toDouble(), 0.0) << lines[i].toStdString();
    }
    EXPECT_TRUE(fs::exists(folder / "costs.png"));
}

} // namespace
