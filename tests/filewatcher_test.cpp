// The shader watcher against the ways real editors save a file, done for real on disk
// (vim and sed themselves where they are installed).

#include "debug/filewatcher.h"

#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so the settled handler asks exists()
// first to tell missing from empty.
std::string contentOf(const fs::path &file)
{
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// Each test gets a real file and a watcher on it. The handler of settled() stores the file's
// content in _seen as it is at the moment of the report, and expectOneReport() compares the newest
// entry with what was saved.
class FileWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder bears the running test's name, so tests do not share files, and what an
        // earlier run left is cleared.
        _folder = TestEnvironment::scratch() / "filewatcher" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(_folder);
        fs::create_directories(_folder);
        _file = _folder / "graphics.frag";
        std::ofstream(_file) << "void main() { gl_FragColor = vec4(1.0); }\n";
        _watcher = std::make_unique<FileWatcher>(_file);
        QObject::connect(_watcher.get(), &FileWatcher::settled, _watcher.get(),
                         [this] { _seen.push_back(fs::exists(_file) ? contentOf(_file) : "<missing>"); });
    }

    // Waits for the next report; then no second one may follow for the same change.
    void expectOneReport(const std::string &content)
    {
        // The spy can be made after the save because no event loop runs in between: the report
        // arrives inside wait(). The second wait is ten times SettleMs and must time out. A failed
        // ASSERT leaves only this helper, not the test that called it.
        QSignalSpy spy(_watcher.get(), &FileWatcher::settled);
        ASSERT_TRUE(spy.wait(5000)) << "no report";
        EXPECT_FALSE(spy.wait(FileWatcher::SettleMs * 10)) << "reported twice";
        ASSERT_FALSE(_seen.empty());
        EXPECT_EQ(_seen.back(), content) << "read before the file had settled";
        _seen.clear();
    }

    fs::path _folder;
    fs::path _file;
    std::unique_ptr<FileWatcher> _watcher;
    std::vector<std::string> _seen;
};

// Each number gives a different text, so content left from an earlier save cannot pass for the new
// one.
std::string shader(int n)
{
    return "void main() { gl_FragColor = vec4(" + std::to_string(n) + ".0 / 255.0); }\n";
}

// Without vim installed, the file is written in place instead, as vim's first way does.
void vim(const fs::path &file, const std::string &text, const char *backupcopy)
{
    static const bool installed = std::system("command -v vim >/dev/null") == 0;
    if (!installed) {
        std::ofstream(file) << text;
        return;
    }
    // The text sits in double quotes inside single quotes, so it may hold neither. %d leaves one
    // empty line for setline() to fill, and the final newline is cut off because vim writes its
    // own. With backupcopy "yes" vim overwrites the file itself; with "no" it renames the old one
    // and writes a new one.
    const std::string command = std::string("vim -u NONE -i NONE -N -es -c 'set backupcopy=") + backupcopy
                                + "' -c '%d' -c 'call setline(1, \"" + text.substr(0, text.size() - 1)
                                + "\")' -c 'wq' '" + file.string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Each save is followed by a write in place, which tells that the watch survived it.
TEST_F(FileWatcherTest, EveryWayOfSavingIsReportedOnceWhenSettled)
{
    struct Save
    {
        const char *name;
        std::function<void(const fs::path &, const std::string &)> write;
    };
    const Save saves[] = {
        {"written in place",
         [](const fs::path &file, const std::string &text) {
             // Opening for reading and writing does not truncate; the cut to size below removes
             // what a longer old text would leave behind.
             std::fstream stream(file, std::ios::in | std::ios::out);
             stream << text;
             stream.flush();
             fs::resize_file(file, text.size());
         }},
        {"truncated, then written slowly",
         [](const fs::path &file, const std::string &text) {
             // Opening empties the file, then each character is a write of its own: dozens of
             // changes that must end in one report.
             std::ofstream stream(file, std::ios::trunc);
             stream.flush();
             for (const char c : text) {
                 stream << c;
                 stream.flush();
                 // An editor or a slow disk between two writes; shorter than the quiet moment.
                 if (c == ' ')
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
             }
         }},
        {"written to a temporary file renamed over it",
         [](const fs::path &file, const std::string &text) {
             const fs::path temporary = file.parent_path() / ".graphics.frag.tmp";
             std::ofstream(temporary) << text;
             fs::rename(temporary, file);
         }},
        {"the old file renamed to a backup, a new one written (Emacs)",
         [](const fs::path &file, const std::string &text) {
             fs::rename(file, file.string() + "~");
             std::ofstream(file) << text;
         }},
        {"sed -i",
         [](const fs::path &file, const std::string &text) {
             // The delimiter is | because the text holds a slash. sed keeps the line's own
             // newline, so the text's is cut off.
             const std::string command = "sed -i 's|.*|" + text.substr(0, text.size() - 1) + "|' '" + file.string() + "'";
             ASSERT_EQ(std::system(command.c_str()), 0);
         }},
        {"vim, writing in place", [](const fs::path &file, const std::string &text) { vim(file, text, "yes"); }},
        {"vim, renaming the old file to a backup", [](const fs::path &file, const std::string &text) {
             vim(file, text, "no");
         }},
    };
    int n = 1;
    for (const Save &save : saves) {
        SCOPED_TRACE(save.name);
        const std::string text = shader(n++);
        save.write(_file, text);
        expectOneReport(text);

        const std::string after = shader(n++);
        // This write does not truncate, so the new text must not be shorter than the old. The
        // numbers only rise: 9 then 10 in the fifth round adds a character, and no round goes the
        // other way.
        std::fstream(_file, std::ios::in | std::ios::out) << after;
        expectOneReport(after);
    }
}

TEST_F(FileWatcherTest, DeletedIsReportedAndSoIsItsReturn)
{
    fs::remove(_file);
    expectOneReport("<missing>");
    std::ofstream(_file) << shader(7);
    expectOneReport(shader(7));
    // The returned file is a new one; writing into it shows that the watch took hold of it again.
    std::fstream(_file, std::ios::in | std::ios::out) << shader(8);
    expectOneReport(shader(8));
}

TEST_F(FileWatcherTest, OtherFilesOfTheFolderAreNotReported)
{
    QSignalSpy spy(_watcher.get(), &FileWatcher::settled);
    std::ofstream(_folder / "track.mp3") << "not the shader";
    fs::rename(_folder / "track.mp3", _folder / "other.mp3");
    EXPECT_FALSE(spy.wait(FileWatcher::SettleMs * 10));
}

// The files to watch change with each build: an included file in another folder, saved
// either way, reports; a file no longer watched does not, and the shader itself still does.
TEST_F(FileWatcherTest, EveryFileOfTheSetIsWatchedUntilTheSetChanges)
{
    const fs::path included = _folder / "lib" / "noise.glsl";
    fs::create_directories(included.parent_path());
    std::ofstream(included) << shader(1);
    _watcher->setFiles({_file, included});
    EXPECT_EQ(_watcher->files().size(), 2u);

    std::fstream(included, std::ios::in | std::ios::out) << shader(2);
    QSignalSpy spy(_watcher.get(), &FileWatcher::settled);
    ASSERT_TRUE(spy.wait(5000)) << "a write in place to the included file went unseen";
    std::ofstream(_folder / "lib" / "new.glsl") << shader(3);
    fs::rename(_folder / "lib" / "new.glsl", included);
    ASSERT_TRUE(spy.wait(5000)) << "a rename over the included file went unseen";

    _watcher->setFiles({_file});
    std::ofstream(included) << shader(4);
    EXPECT_FALSE(spy.wait(FileWatcher::SettleMs * 10)) << "a file no longer included was reported";
    std::ofstream(_file) << shader(5);
    EXPECT_TRUE(spy.wait(5000));
    // One report each for the write in place, the rename and the shader; a further one would mean
    // a change was reported twice.
    EXPECT_EQ(spy.count(), 3);
}

} // namespace
