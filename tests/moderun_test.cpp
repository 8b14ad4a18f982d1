// The modes' runs as the application makes them: each plays the production of the showing
// it is given, with that production's music and sync tracks, whatever the installed one is.

#include "render/moderun.h"

#include "music/track.h"
#include "profile/profilemode.h"
#include "release/releasemode.h"
#include "render/renderer.h"
#include "sync/syncstore.h"
#include "video/exportmode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Mode
{
    const char *name;
    std::function<std::unique_ptr<ModeRun>(const Showing &)> make;
};

const Mode Modes[] = {
    {"release", [](const Showing &showing) { return std::make_unique<ReleaseMode>(showing); }},
    {"export", [](const Showing &showing) { return std::make_unique<ExportMode>(showing, false); }},
    {"profile", [](const Showing &showing) { return std::make_unique<ProfileMode>(showing); }},
};

// A production of its own beside the installed one: a shader and a silent length of two
// seconds, and sync.rocket when tracks is given.
class ModeRunTest : public testing::Test
{
protected:
    Showing showingWith(const std::string &tracks)
    {
        std::ofstream(root() / "graphics.frag") << "void main() {}\n";
        std::ofstream(root() / "production.ini") << "length=2\n";
        if (!tracks.empty())
            std::ofstream(root() / "sync.rocket") << tracks;
        Showing showing;
        showing.production = Production(root());
        showing.loop = true;
        showing.mute = true;
        return showing;
    }
    std::filesystem::path root() const { return _folder.path().toStdString(); }

    QTemporaryDir _folder;
};

TEST_F(ModeRunTest, ThePlayerGetsTheShowingsProductionWithItsMusicAndTracks)
{
    const Showing showing = showingWith("<sync rows=\"64\"><tracks><track name=\"mine\">"
                                        "<key row=\"0\" value=\"1\" interpolation=\"0\"/></track></tracks></sync>");
    for (const Mode &mode : Modes) {
        SCOPED_TRACE(mode.name);
        const auto run = mode.make(showing);
        Renderer &player = run->player();
        EXPECT_EQ(player.production().folder(), showing.production.folder());
        ASSERT_NE(player.track(), nullptr);
        EXPECT_TRUE(player.track()->isSilent());
        EXPECT_EQ(player.track()->duration(), 2.0);
        ASSERT_NE(player.sync(), nullptr);
        EXPECT_NE(player.sync()->tracks().find("mine"), nullptr);
    }
}

// A sync file that cannot be read ends the start with its name: the showing's file, not
// the installed production's, which reads fine.
TEST_F(ModeRunTest, ABrokenSyncFileOfTheProductionIsNamed)
{
    const Showing showing =
        showingWith("<sync rows=\"64\"><tracks><track name=\"a\"><key row=\"x\" value=\"1\"/></track></tracks></sync>");
    for (const Mode &mode : Modes) {
        SCOPED_TRACE(mode.name);
        try {
            mode.make(showing);
            ADD_FAILURE() << "the broken sync file was read";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find((root() / "sync.rocket").string()), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
