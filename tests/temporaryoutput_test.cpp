#include "video/temporaryoutput.h"

#include "common/leftovers.h"
#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A process id that no process has: a child's, once reaped.
pid_t deadProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class TemporaryOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto *test = testing::UnitTest::GetInstance()->current_test_info();
        folder = TestEnvironment::scratch() / "temporaryoutput" / test->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    std::set<std::string> names(const fs::path &where) const
    {
        std::set<std::string> all;
        for (const auto &entry : fs::directory_iterator(where))
            all.insert(entry.path().filename().string());
        return all;
    }

    void write(const fs::path &file, const std::string &text) const { std::ofstream(file, std::ios::binary) << text; }

    fs::path folder;
};

struct Naming
{
    const char *target;
    bool sequence;
    const char *path; // {} stands for this process's id
};

// The temporary lies beside the target, hidden, named after it and this process, with
// the target's extension (ffmpeg picks the muxer by it); a sequence's frame number field
// appears once, in the file name inside the staging folder.
TEST_F(TemporaryOutputTest, NamesAHiddenFileBesideTheTarget)
{
    const std::string pid = std::to_string(::getpid());
    const Naming cases[] = {
        {"out.mp4", false, ".out.mp4.{}.part.mp4"},
        {"Clip.WebM", false, ".Clip.WebM.{}.part.WebM"},
        {"-y.mkv", false, ".-y.mkv.{}.part.mkv"},
        {"frames/%05d.png", true, "frames/.frames.{}.part/%05d.png"},
        {"frames/shot%d.png", true, "frames/.shot-frames.{}.part/shot%d.png"},
    };
    for (const Naming &naming : cases) {
        SCOPED_TRACE(naming.target);
        fs::create_directories(folder / fs::path(naming.target).parent_path());
        const TemporaryOutput output((folder / naming.target).string(), naming.sequence);
        std::string expected = naming.path;
        expected.replace(expected.find("{}"), 2, pid);
        EXPECT_EQ(output.path(), (folder / expected).string());
    }
}

// Committed, the file replaces the target at once and is claimed no more; dropped, it is
// removed and the target stays as it was.
TEST_F(TemporaryOutputTest, CommitReplacesTheTargetAndAFailureLeavesIt)
{
    const fs::path target = folder / "out.mp4";
    write(target, "earlier");
    const std::size_t claimed = Leftovers::count();
    {
        TemporaryOutput dropped(target.string(), false);
        write(dropped.path(), "half");
        EXPECT_EQ(Leftovers::count(), claimed + 1);
    }
    EXPECT_EQ(contents(target), "earlier");
    EXPECT_EQ(names(folder), std::set<std::string>{"out.mp4"});
    EXPECT_EQ(Leftovers::count(), claimed);

    TemporaryOutput kept(target.string(), false);
    write(kept.path(), "whole");
    kept.commit();
    EXPECT_EQ(contents(target), "whole");
    EXPECT_EQ(names(folder), std::set<std::string>{"out.mp4"});
    EXPECT_EQ(Leftovers::count(), claimed);
}

// A sequence's images go onto their names; an earlier sequence's images it did not reach
// stay, and a dropped one changes none.
TEST_F(TemporaryOutputTest, SequenceMovesItsImagesAndLeavesTheOthers)
{
    fs::create_directories(folder / "frames");
    for (const char *name : {"00000.png", "00001.png", "00002.png", "music.wav"})
        write(folder / "frames" / name, std::string("earlier ") + name);
    const std::string pattern = (folder / "frames" / "%05d.png").string();
    {
        TemporaryOutput dropped(pattern, true);
        write(fs::path(dropped.path()).parent_path() / "00000.png", "half");
    }
    EXPECT_EQ(contents(folder / "frames" / "00000.png"), "earlier 00000.png");

    TemporaryOutput kept(pattern, true);
    const fs::path staging = fs::path(kept.path()).parent_path();
    write(staging / "00000.png", "new 0");
    write(staging / "00001.png", "new 1");
    write(staging / "music.wav", "new music");
    kept.commit();
    EXPECT_EQ(names(folder / "frames"), (std::set<std::string>{"00000.png", "00001.png", "00002.png", "music.wav"}));
    EXPECT_EQ(contents(folder / "frames" / "00001.png"), "new 1");
    EXPECT_EQ(contents(folder / "frames" / "00002.png"), "earlier 00002.png");
    EXPECT_EQ(contents(folder / "frames" / "music.wav"), "new music");
}

// A temporary of a run that was killed (its process gone) goes when the next export into
// the same name starts; one of a running process, another name's or another file's stays.
TEST_F(TemporaryOutputTest, RemovesTheTemporariesOfProcessesThatAreGone)
{
    const std::string dead = std::to_string(deadProcess());
    const std::string alive = std::to_string(::getppid());
    write(folder / (".out.mp4." + dead + ".part.mp4"), "stale");
    write(folder / (".out.mp4." + dead + ".cut.mp4"), "stale");
    write(folder / (".out.mp4." + alive + ".part.mp4"), "another run's");
    write(folder / (".other.mp4." + dead + ".part.mp4"), "another name's");
    write(folder / ".out.mp4.notes", "not ours");
    fs::create_directories(folder / (".frames." + dead + ".part"));
    write(folder / (".frames." + dead + ".part") / "00000.png", "stale");

    const TemporaryOutput output((folder / "out.mp4").string(), false);
    const TemporaryOutput sequence((folder / "%05d.png").string(), true);
    EXPECT_EQ(names(folder), (std::set<std::string>{".out.mp4." + alive + ".part.mp4",
                                                     ".other.mp4." + dead + ".part.mp4", ".out.mp4.notes",
                                                     fs::path(sequence.path()).parent_path().filename().string()}));
}

} // namespace
