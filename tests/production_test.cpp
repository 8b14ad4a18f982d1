// What a production folder needs to play: a shader. Music it may lack, and then runs on a
// clock of its own; each folder that cannot play is one sentence naming it.

#include "common/production.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

TEST(ProductionTest, ProblemNamesTheFolderAndWhatIsMissing)
{
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &)> make;
        std::string says; // after the folder's name; empty when it can play
    };
    const auto shader = [](const fs::path &at) { std::ofstream(at / "graphics.frag") << "void main() {}"; };
    const Case cases[] = {
        {"missing", [](const fs::path &) {}, " does not exist"},
        {"a file", [](const fs::path &at) { std::ofstream(at) << "text"; }, " is not a folder"},
        {"empty", [](const fs::path &at) { fs::create_directories(at); }, " has no shader (graphics.frag or passes.ini)"},
        {"music alone",
         [](const fs::path &at) {
             fs::create_directories(at);
             std::ofstream(at / "track.ogg") << "sound";
         },
         " has no shader (graphics.frag or passes.ini)"},
        {"passes alone",
         [](const fs::path &at) {
             fs::create_directories(at);
             std::ofstream(at / "passes.ini") << "[image]\nshader = image.frag\n";
         },
         ""},
        {"shader alone",
         [&](const fs::path &at) {
             fs::create_directories(at);
             shader(at);
         },
         ""},
        {"shader and music",
         [&](const fs::path &at) {
             fs::create_directories(at);
             shader(at);
             std::ofstream(at / "track.wav") << "sound";
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = TestEnvironment::scratch() / "production" / c.name;
        fs::remove_all(at);
        fs::create_directories(at.parent_path());
        c.make(at);
        const std::string problem = Production(at).problem();
        EXPECT_EQ(problem, c.says.empty() ? "" : "The production folder \"" + at.string() + "\"" + c.says);
    }
}

// The music, and every file a reader asks for by checkedFile(), is the production's only
// where it lies in the folder once its links are followed: a link out is refused as an
// include is, a folder is named as one, and a production reached through a link is whole.
TEST(ProductionTest, ItsFilesStayInsideTheFolderWhateverTheirLinks)
{
    const fs::path base = TestEnvironment::scratch() / "production-boundary";
    const std::string out = " leads outside the production folder " + fs::weakly_canonical(base / "folder").string();
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &folder)> make;
        std::string music; // music()'s fault, or the file's name when there is none
        std::string sync;  // checkedFile("sync.rocket")'s fault; empty for none
    };
    const Case cases[] = {
        {"music linked out",
         [&](const fs::path &at) { fs::create_symlink(base / "outside/track.ogg", at / "track.ogg"); },
         "track.ogg" + out, ""},
        {"music linked out, a missing one before it",
         [&](const fs::path &at) { fs::create_symlink("../outside/track.ogg", at / "track.wav"); },
         "track.wav" + out, ""},
        // A folder is the music still, for its reader to name.
        {"music is a folder", [&](const fs::path &at) { fs::create_directory(at / "track.flac"); }, "track.flac", ""},
        {"sync file linked out",
         [&](const fs::path &at) {
             std::ofstream(at / "track.ogg") << "sound";
             fs::create_symlink(base / "outside/sync.rocket", at / "sync.rocket");
         },
         "track.ogg", "sync.rocket" + out},
        {"links inside to inside",
         [&](const fs::path &at) {
             fs::create_directory(at / "sound");
             std::ofstream(at / "sound/mix.ogg") << "sound";
             fs::create_symlink("sound/mix.ogg", at / "track.ogg");
             std::ofstream(at / "tracks.xml") << "<sync/>";
             fs::create_symlink("tracks.xml", at / "sync.rocket");
         },
         "track.ogg", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::create_directories(base / "outside");
        fs::create_directories(base / "folder");
        std::ofstream(base / "outside/track.ogg") << "sound";
        std::ofstream(base / "outside/sync.rocket") << "<sync/>";
        c.make(base / "folder");
        // The folder as given and through a link to it: the boundary is the folder itself.
        fs::create_directory_symlink("folder", base / "link");
        for (const fs::path &folder : {base / "folder", base / "link"}) {
            SCOPED_TRACE(folder.filename().string());
            const Production production(folder);
            const auto faultOf = [](const std::function<fs::path()> &read) -> std::string {
                try {
                    return read().filename().string();
                } catch (const std::runtime_error &error) {
                    return error.what();
                }
            };
            EXPECT_EQ(faultOf([&] { return production.music(); }), c.music);
            EXPECT_EQ(faultOf([&] { return production.checkedFile(Production::TracksFile); }),
                      c.sync.empty() ? Production::TracksFile : c.sync);
        }
    }
}
