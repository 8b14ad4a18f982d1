// The staging folder's life beside its target: claimed as a leftover while it is work,
// locked while its run lives, and the work folders of dead runs for the same target
// removed by the next one, never a live run's or another target's.

#include "shadertoy/stagingfolder.h"

#include "common/leftovers.h"
#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class StagingFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestEnvironment::scratch() / "stagingfolder";
        fs::remove_all(root);
        fs::create_directories(root);
    }

    // Every name in root.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(root))
            found.insert(entry.path().filename().string());
        return found;
    }

    fs::path root;
};

TEST_F(StagingFolderTest, TheWorkOfADeadRunGoesWithTheNextAndALiveRunsStays)
{
    const fs::path target = root / "demo";
    // What a run killed outright leaves: a work folder with files, its lock gone with it.
    const std::string dead = ".demo.importing-0123456789ab";
    fs::create_directories(root / dead / "media");
    std::ofstream(root / dead / "media" / "grey.png") << "png";
    // Not a work folder of this target's: another target's, a name of another shape.
    const std::set<std::string> others = {".other.importing-0123456789ab", ".demo.importing-notours",
                                          ".demo.importing-0123456789ab.new", "demo2"};
    for (const std::string &name : others)
        fs::create_directories(root / name);

    StagingFolder live(target);
    const std::string liveName = live.path().filename().string();
    std::set<std::string> expected = others;
    expected.insert(liveName);
    EXPECT_EQ(names(), expected);

    // A second run beside the live one takes nothing of it.
    {
        StagingFolder second(target);
        EXPECT_TRUE(fs::is_directory(live.path()));
        EXPECT_NE(second.path(), live.path());
    }
    EXPECT_EQ(names(), expected);
    live.write("image.frag", "void main() {}\n");
    live.commit();
    EXPECT_TRUE(fs::is_regular_file(target / "image.frag"));
}

TEST_F(StagingFolderTest, TheWorkIsALeftoverUntilItIsCommittedOrRemoved)
{
    const std::size_t before = Leftovers::count();
    {
        StagingFolder committed(root / "kept");
        EXPECT_EQ(Leftovers::count(), before + 1);
        committed.commit();
        EXPECT_EQ(Leftovers::count(), before);
    }
    EXPECT_TRUE(fs::is_directory(root / "kept"));
    {
        StagingFolder dropped(root / "dropped");
        dropped.write("a/b.txt", "text\n");
        EXPECT_EQ(Leftovers::count(), before + 1);
        // The ending that cannot unwind takes the work away with all it holds.
        Leftovers::removeAll();
        EXPECT_FALSE(fs::exists(dropped.path()));
    }
    EXPECT_EQ(names(), std::set<std::string>{"kept"});
}

} // namespace
