// Every player may be dropped while its loop runs, with no stop() first: the thread ends
// before anything it uses goes. Run under ThreadSanitizer too, which names any access
// the thread makes to what the destructor has already freed.

#include "debug/debugplayer.h"
#include "profile/profileplayer.h"
#include "release/releaseplayer.h"
#include "video/videoplayer.h"

#include "music/track.h"
#include "sync/syncstore.h"

#include "support/renderfolder.h"
#include "support/testenvironment.h"
#include "support/tone.h"

#include <QSignalSpy>
#include <QTest>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Every channel is the fraction of iTime, so the picture changes as time runs: 1.25 gives 0.25.
const char *const Shader = "#version 130\nuniform float iTime;\nvoid main() { gl_FragColor = vec4(fract(iTime)); }\n";

struct PlayerCase
{
    // Ends the test's name, as in DroppedWhileItsLoopRuns/Release, so it must be unique and hold
    // only letters, digits or underscores.
    const char *name;
    // Gets the test's folder for players that write a file; the player comes back set up but not
    // started.
    std::function<std::unique_ptr<Renderer>(const std::filesystem::path &folder)> make;
};

class PlayerLifetimeTest : public testing::TestWithParam<PlayerCase>
{
protected:
    static void SetUpTestSuite()
    {
        // Set before SetUp starts SDL's audio, which reads it then; the dummy driver needs no
        // sound device, and the 1 replaces a value already set.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        _tone = Tone::make(TestEnvironment::scratch() / "playerlifetime" / "track.mp3", 2.0);
    }

    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        _folder.writeShader(Shader);
    }

    // Balances SetUp's count of the subsystems. The player is a local of the test body, so it is
    // gone by now even when an assertion returned early.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO); }

    // The player of the case, ready to start: a small picture, the tone, the tracks.
    std::unique_ptr<Renderer> make() const
    {
        auto player = GetParam().make(_folder.path());
        player->setResolution({32, 18});
        player->setWindowed(true);
        player->setTrack(std::make_unique<Track>(_tone, false));
        player->setSync(std::make_shared<SyncStore>());
        return player;
    }

    static std::filesystem::path _tone;
    // The name includes the case, so no two cases share a folder or its output files.
    RenderFolder _folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

std::filesystem::path PlayerLifetimeTest::_tone;

TEST_P(PlayerLifetimeTest, DroppedWhileItsLoopRuns)
{
    auto player = make();
    // Attached before start(), so that an early failure is not missed.
    QSignalSpy failed(player.get(), &Renderer::failed);
    player->start();
    // The wait handles events and ends early on a failure too, so true alone does not mean frames
    // were drawn.
    const bool drawing = QTest::qWaitFor([&] { return player->framesShown() >= 3 || !failed.isEmpty(); }, 60000);
    // Checked first, to report the player's own message; front() is evaluated only when the list
    // has an entry.
    ASSERT_TRUE(failed.isEmpty()) << failed.front().front().toString().toStdString();
    ASSERT_TRUE(drawing) << "the player drew no frames within 60 s";
    // Without this, a loop that had already ended would let the test pass without dropping a
    // running player.
    ASSERT_TRUE(player->is_alive());
    player.reset();
}

// A shader that does not build: debug mode's loop goes on with its error screen, and may
// be dropped there too; it says the load failed, so the control window answers again.
TEST(DebugPlayerLifetime, DroppedOnTheErrorScreenAfterSayingTheLoadFailed)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    RenderFolder folder("DebugPlayerErrorScreen");
    folder.writeShader("#version 130\nvoid main() { broken }\n");
    auto player = std::make_unique<DebugPlayer>();
    player->setResolution({32, 18});
    player->setWindowed(true);
    player->setTrack(std::make_unique<Track>(Tone::make(TestEnvironment::scratch() / "playerlifetime" / "error.mp3", 1.0),
                                             false));
    QSignalSpy loadFailed(player.get(), &DebugPlayer::loadFailed);
    // Holds back what is printed until GetCapturedStdout() below, which ends the capture and here
    // discards the text.
    testing::internal::CaptureStdout();
    player->start();
    const bool told = loadFailed.wait(60000);
    // Both results are kept in locals and checked last, so the player, the capture and SDL are
    // cleaned up whatever they say.
    const bool stillRunning = player->is_alive();
    player.reset();
    testing::internal::GetCapturedStdout();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_TRUE(told) << "no loadFailed within 60 s";
    EXPECT_TRUE(stillRunning);
}

// Runs the test once per player; the last lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Players, PlayerLifetimeTest,
    testing::Values(PlayerCase{"Release", [](const auto &) { return std::make_unique<ReleasePlayer>(); }},
                    PlayerCase{"Debug", [](const auto &) { return std::make_unique<DebugPlayer>(); }},
                    PlayerCase{"Video",
                               [](const std::filesystem::path &folder) {
                                   auto player = std::make_unique<VideoPlayer>();
                                   player->setPreview(false);
                                   player->setOutput(QString::fromStdString((folder / "dropped.mp4").string()));
                                   return player;
                               }},
                    PlayerCase{"Profile",
                               [](const std::filesystem::path &folder) {
                                   auto player = std::make_unique<ProfilePlayer>();
                                   player->setOutput(folder / "dropped.csv");
                                   return player;
                               }}),
    [](const testing::TestParamInfo<PlayerCase> &info) { return std::string(info.param.name); });

} // namespace
