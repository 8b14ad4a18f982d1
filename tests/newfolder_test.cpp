// A production of its own goes into a folder that is new or holds nothing; the refusal
// names the folder, what it is, and whose folder it was to be, in the words people and
// scripts read.

#include "common/newfolder.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string failureOf(const fs::path &folder, const std::string &who)
{
    try {
        requireNewOrEmptyFolder(folder, who);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

TEST(NewFolderTest, ANewOrEmptyFolderPassesAndAnyOtherIsNamedWithItsWriter)
{
    const fs::path base = fs::weakly_canonical(TestEnvironment::scratch()) / "newfolder";
    fs::remove_all(base);
    fs::create_directories(base);

    struct Case
    {
        const char *name;
        // Where the folder is, under the case's own.
        const char *path;
        std::function<void(const fs::path &)> make;
        // With the folder's quoted name in place of %.
        const char *failure;
    };
    const Case cases[] = {
        {"missing", "demo", [](const fs::path &) {}, ""},
        {"missing under missing folders", "a/b/demo", [](const fs::path &) {}, ""},
        {"empty", "demo", [](const fs::path &at) { fs::create_directories(at); }, ""},
        {"a link to an empty folder", "demo",
         [](const fs::path &at) {
             fs::create_directories(at.parent_path() / "empty");
             fs::create_directory_symlink("empty", at);
         },
         ""},
        {"a file", "demo",
         [](const fs::path &at) {
             fs::create_directories(at.parent_path());
             std::ofstream(at) << "text";
         },
         "% exists and is not a folder"},
        {"a folder with a file", "demo",
         [](const fs::path &at) {
             fs::create_directories(at);
             std::ofstream(at / "graphics.frag") << "text";
         },
         "The folder % exists and is not empty"},
        {"a folder with a hidden folder", "demo",
         [](const fs::path &at) { fs::create_directories(at / ".git"); }, "The folder % exists and is not empty"},
    };
    for (const std::string who : {"a new production", "an import"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(who + ", " + c.name);
            const fs::path folder = base / (who + ", " + c.name) / c.path;
            c.make(folder);
            std::string expected = c.failure;
            if (!expected.empty()) {
                expected.replace(expected.find('%'), 1, "\"" + folder.string() + "\"");
                expected += ": " + who + " needs a new or empty folder";
            }
            EXPECT_EQ(failureOf(folder, who), expected);
        }
    }
}

} // namespace
