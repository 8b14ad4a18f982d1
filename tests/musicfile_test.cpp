/*
 * Checks how a production's music file is chosen from its folder and how the errors about it are
 * worded. Each test builds real files in a scratch folder, then compares the path returned or the
 * whole text of the exception, so a changed word in a message fails here. The lookup goes by name
 * alone; telling a missing, empty or folder entry apart is left to the separate check.
 */
#include "music/musicfile.h"
#include "common/production.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string &name)
{
    const fs::path folder = TestEnvironment::scratch() / "musicfile" / name;
    // The rows of one test share a folder name: without this, the first row's track.mp3 would
    // still be there and win in the rows after it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Turns a throw into text to compare; an exception not derived from std::runtime_error passes
// through and fails the test.
std::string messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

// Whatever else lies there, the first of the names in their order is the music; a folder
// of that name is found too, for check() to say what it is.
TEST(MusicFile, FindsTheFirstNameInOrder)
{
    struct Row
    {
        std::vector<std::string> present;
        std::string found;
    };
    // In the fourth row neither music.mp3 nor track.MP3 counts, since names match exactly and with
    // their case, so track.flac wins.
    const Row rows[] = {
        {{"track.wav", "track.flac", "track.opus", "track.ogg", "track.mp3"}, "track.mp3"},
        {{"track.wav", "track.ogg"}, "track.ogg"},
        {{"track.flac", "track.opus"}, "track.opus"},
        {{"track.wav", "track.flac", "music.mp3", "track.MP3"}, "track.flac"},
        {{"track.wav"}, "track.wav"},
        {{"track.ogg", "track.mp3/"}, "track.mp3"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.found);
        const fs::path folder = freshFolder("find");
        for (const std::string &name : row.present) {
            // A trailing slash in a row marks a folder to create instead of a file.
            if (name.ends_with('/'))
                fs::create_directories(folder / name);
            else
                std::ofstream(folder / name) << "sound";
        }
        EXPECT_EQ(Production(folder).music(), folder / row.found);
        EXPECT_TRUE(Production(folder).hasMusic());
    }
}

TEST(MusicFile, NoneFoundNamesTheFolderAndEveryName)
{
    const fs::path folder = freshFolder("none");
    std::ofstream(folder / "music.mp3") << "sound";
    // The link's target is never created: a dangling track.ogg counts as no music.
    fs::create_symlink(folder / "gone.ogg", folder / "track.ogg");
    EXPECT_FALSE(Production(folder).hasMusic());
    EXPECT_EQ(messageOf([&] { Production(folder).music(); }),
              "No music in " + folder.string()
                  + ": the production needs one of track.mp3, track.ogg, track.opus, track.flac or track.wav there");
}

TEST(MusicFile, CheckSaysWhatTheFileIs)
{
    const fs::path folder = freshFolder("check");
    std::ofstream(folder / "empty.mp3");
    fs::create_directories(folder / "folder.mp3");
    // Bytes that are no audio pass, as check() does not judge the content.
    std::ofstream(folder / "sound.mp3") << "any byte at all";
    struct Row
    {
        std::string name;
        std::string what; // "" for no error
    };
    const Row rows[] = {
        {"missing.mp3", "does not exist"},
        {"empty.mp3", "is empty"},
        {"folder.mp3", "is a folder, not a file"},
        {"sound.mp3", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = folder / row.name;
        EXPECT_EQ(messageOf([&] { MusicFile::check(file); }),
                  row.what.empty() ? "(no error)" : "The music " + file.string() + " " + row.what);
    }
    EXPECT_EQ(MusicFile::notPlayable(folder / "sound.mp3").what(),
              "The music " + (folder / "sound.mp3").string()
                  + " is not an audio file the program can play (MP3, Ogg Vorbis, Opus, FLAC or WAV)");
}
