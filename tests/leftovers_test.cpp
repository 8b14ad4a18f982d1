// What a run ended without unwinding takes away: every claimed path, and nothing a claim
// has given back.

#include "common/leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;


TEST(LeftoversTest, RemovesWhatIsClaimedAndLeavesWhatWasReleased)
{
    // The process id keeps test runs going on at the same time out of each other's folder;
    // remove_all clears what an earlier process of the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("leftovers-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "staging" / "inner");
    // A file two levels down, so the claimed folder goes only if it is removed with all its
    // contents.
    std::ofstream(folder / "staging" / "inner" / "file") << "x";
    std::ofstream(folder / "kept.tmp") << "x";
    std::ofstream(folder / "moved.tmp") << "x";

    const std::size_t before = Leftovers::count();
    Leftovers::Claim staging(folder / "staging");
    Leftovers::Claim kept(folder / "kept.tmp");
    Leftovers::Claim moved(folder / "moved.tmp");
    kept.release();
    Leftovers::Claim taken = std::move(moved);
    // Three claims less the released one; the move hands a claim over and adds none.
    EXPECT_EQ(Leftovers::count(), before + 2);

    Leftovers::removeAll();
    EXPECT_FALSE(fs::exists(folder / "staging"));
    EXPECT_FALSE(fs::exists(folder / "moved.tmp"));
    EXPECT_TRUE(fs::exists(folder / "kept.tmp"));
    // Zero, not before: removeAll empties the whole list, while staging and taken are still in
    // scope.
    EXPECT_EQ(Leftovers::count(), 0u);
    fs::remove_all(folder);
}

TEST(LeftoversTest, AClaimEndsWithItsOwner)
{
    const std::size_t before = Leftovers::count();
    {
        Leftovers::Claim claim("/nonexistent/leftover");
        EXPECT_EQ(Leftovers::count(), before + 1);
    }
    EXPECT_EQ(Leftovers::count(), before);
}
