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
