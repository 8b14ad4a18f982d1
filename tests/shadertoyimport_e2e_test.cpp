// --import-shadertoy run as a person runs it, with no display: the production written
// where asked, how to play it on standard output and a warning line per placeholder on
// standard error, status 0; a project that cannot be imported ends with one message and
// status 1, leaving nothing; a command line it cannot take, status 2.

#include "support/programrun.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const fs::path Fixtures = MORVELIN_SHADERTOY_FIXTURES;
// The last part of the path that the fixture's Image reads on channel 1. The picture has to be
// saved under this exact name for the import to find it in the media folder.
const QString FoundTexture = "0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png";

struct Ran
{
    // Stays -1 for a run that did not end in time, which matches none of the statuses 0, 1 and 2
    // that the tests expect.
    int status = -1;
    QString output;
    QString errors;
};

Ran runHeadless(ProgramRun &program, const QStringList &arguments)
{
    // One ProgramRun serves several runs. The sizes are taken before the start so that mid() below
    // returns what this run added, without the text of earlier runs.
    const qsizetype outputBefore = program.output().size();
    const qsizetype errorsBefore = program.errors().size();
    program.start(arguments, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
    // exit code is therefore read only after a run that has ended.
    const bool ended = program.waitForExit(120000);
    EXPECT_TRUE(ended) << "morvelin " << arguments.join(' ').toStdString() << " did not end within 120 s";
    return {ended ? program.exitCode() : -1, program.output().mid(outputBefore), program.errors().mid(errorsBefore)};
}

QString path(const fs::path &file)
{
    return QString::fromStdString(file.string());
}

TEST(ShadertoyImportEndToEnd, WritesTheProductionAndSaysHowToPlayIt)
{
    // Shared by both runs below, so that the second one meets the folder the first one wrote.
    ProgramRun program;
    const fs::path media = program.folder() / "shadertoy media";
    fs::create_directories(media);
    QImage texture(37, 19, QImage::Format_RGB32);
    texture.fill(Qt::white);
    // Without this picture channel 1 would be missing too, and the exact comparison of standard
    // error below would fail on a further warning.
    ASSERT_TRUE(texture.save(path(media / FoundTexture.toStdString()), "PNG"));

    // Relative to the working folder, with spaces and letters outside ASCII.
    const QString name = "Traînées d'encre";
    const Ran ran = runHeadless(program, {"--import-shadertoy", path(Fixtures / "bare_string_ids.json"), name,
                                          "--media", "shadertoy media"});
    ASSERT_EQ(ran.status, 0) << ran.errors.toStdString();
    EXPECT_TRUE(ran.output.contains("Play it with: morvelin \"" + name + "\"")) << ran.output.toStdString();
    // The whole of standard error is compared, so this also shows that channel 1, whose picture is
    // in the media folder, gives no warning.
    EXPECT_EQ(ran.errors,
              "morvelin: warning: Image, channel 2: "
              "/media/a/8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg is not in the media "
              "folder; a grey placeholder stands in\n");
    const fs::path folder = program.folder() / name.toStdString();
    for (const char *file : {"passes.ini", "production.ini", "common.glsl", "buffer_a.frag", "buffer_b.frag",
                             "image.frag"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(folder / "media" / FoundTexture.toStdString()));

    // Again over what is now a production: refused, with one message naming the folder.
    const Ran again = runHeadless(program, {"--import-shadertoy", path(Fixtures / "bare_string_ids.json"), name});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.output.isEmpty()) << again.output.toStdString();
    // One newline means one line: the refusal is not followed by usage text or a second message.
    EXPECT_EQ(again.errors.count('\n'), 1) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.startsWith("morvelin: The folder \"" + path(folder) + "\" exists and is not empty"))
        << again.errors.toStdString();
}

TEST(ShadertoyImportEndToEnd, FailuresAndUsageErrors)
{
    // The cases share one working folder, so an "out" left by one case would also fail the checks
    // of the cases after it.
    ProgramRun program;
    struct Case
    {
        QStringList arguments;
        int status;
        // Searched for within standard error. The first case gives its full line, newline
        // included; the others give just the words that identify the failure.
        QString message;
    };
    const Case cases[] = {
        {{"--import-shadertoy", path(Fixtures / "malformed.json"), "out"}, 1,
         "morvelin: " + path(Fixtures / "malformed.json") + ":3:47: unterminated object\n"},
        {{"--import-shadertoy", path(Fixtures / "cubemap.json"), "out"}, 1, "cube maps are not supported"},
        {{"--import-shadertoy", path(Fixtures / "sound.json")}, 2, "needs the folder to write"},
        {{"--import-shadertoy", path(Fixtures / "sound.json"), "out", "--size", "64x36"}, 2, "--size"},
    };
    for (const Case &c : cases) {
        const Ran ran = runHeadless(program, c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(ran.output.isEmpty()) << ran.output.toStdString();
        EXPECT_TRUE(ran.errors.startsWith("morvelin: ")) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(c.message)) << ran.errors.toStdString();
        EXPECT_FALSE(fs::exists(program.folder() / "out"));
    }
}

// A project of an image pass and a sound pass of this code (its mainSound's body).
std::string soundProject(const std::string &body)
{
    return R"({"ver": "0.1", "info": {"id": "sndSig", "name": "Sound", "username": "pallisto"},
  "renderpass": [
    {"inputs": [], "outputs": [{"id": "4dfGRr", "channel": 0}], "type": "image", "name": "Image",
     "code": "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(0.5); }"},
    {"inputs": [], "outputs": [{"id": "4sXGRr", "channel": 0}], "type": "sound", "name": "Sound",
     "code": "vec2 mainSound(int samp, float time) {)" + body + R"(}"}]})";
}

// A block of samples in a second or so: the whole sound in half a minute.
const std::string SlowSound = soundProject("float v = 0.0; for (int i = 0; i < 300; i++) v += sin(time * float(i)); "
                                           "return vec2(v * 0.001);");
// A block that takes minutes: llvmpipe cuts the loop at 65,535 turns a sample.
const std::string EndlessSound = soundProject("float v = 0.0; for (int i = 0; i < 100000000; i++) v += sin(time + "
                                              "float(i)); return vec2(fract(v));");

// The import's hidden work folders beside the folder named.
std::vector<fs::path> workFolders(const fs::path &folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder.parent_path(), error))
        if (entry.path().filename().string().rfind("." + folder.filename().string() + ".importing-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// Starts an import of project into folder with no display and waits until the sound pass
// renders: its WAV file is in the work folder. False (the test failed) when it never is.
bool startRenderingSound(ProgramRun &program, const std::string &project, const fs::path &folder)
{
    const fs::path json = program.folder() / "project.json";
    std::ofstream(json) << project;
    program.start({"--import-shadertoy", path(json), path(folder)}, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const QDeadlineTimer deadline(120000);
    const auto rendering = [&] {
        for (const fs::path &work : workFolders(folder))
            if (fs::exists(work / "track.wav"))
                return true;
        return false;
    };
    while (program.running() && !rendering() && !deadline.hasExpired())
        program.waitForExit(20);
    EXPECT_TRUE(rendering()) << "the sound pass did not start rendering within 120 s: "
                             << program.errors().toStdString();
    return rendering();
}

struct Stop
{
    const char *name;
    const std::string *project;
    int signal;
};

class ImportSignalTest : public testing::TestWithParam<Stop>
{
};

// A signal while the sound pass renders ends the import with 128 + the signal's number
// and one line, and nothing of it stays: neither the folder nor its work folder. A slow
// sound stops between its blocks; an endless one is left to the driver after the grace.
TEST_P(ImportSignalTest, EndsWithTheSignalsStatusAndLeavesNothing)
{
    const Stop &stop = GetParam();
    ProgramRun program;
    const fs::path folder = program.folder() / "imported";
    ASSERT_TRUE(startRenderingSound(program, *stop.project, folder));
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program.pid()), stop.signal);
    ASSERT_TRUE(program.waitForExit(60000)) << "the import did not end within 60 s of the signal";
    std::cout << stop.name << ": ended " << ending.elapsed() << " ms after the signal" << std::endl;
    EXPECT_LT(ending.elapsed(), ProgramRun::SignalEndBoundMs);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + stop.signal);
    const QString errors = program.errors();
    EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith("morvelin: SIG")) << errors.toStdString();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(workFolders(folder).empty()) << workFolders(folder).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, ImportSignalTest,
                         testing::Values(Stop{"InterruptBetweenBlocks", &SlowSound, SIGINT},
                                         Stop{"TerminateInAnEndlessBlock", &EndlessSound, SIGTERM},
                                         Stop{"HangUpBetweenBlocks", &SlowSound, SIGHUP}),
                         [](const testing::TestParamInfo<Stop> &info) { return info.param.name; });

// An import killed outright leaves its work folder; the next import into the same folder
// takes it away, as it is no live run's.
TEST(ShadertoyImportEndToEnd, AKilledImportsWorkFolderGoesWithTheNextOne)
{
    ProgramRun program;
    const fs::path folder = program.folder() / "imported";
    ASSERT_TRUE(startRenderingSound(program, EndlessSound, folder));
    ::kill(pid_t(program.pid()), SIGKILL);
    ASSERT_TRUE(program.waitForExit(30000)) << "the import did not die of SIGKILL within 30 s";
    ASSERT_EQ(workFolders(folder).size(), 1u);

    const Ran ran = runHeadless(program, {"--import-shadertoy", path(Fixtures / "bare_string_ids.json"), path(folder)});
    EXPECT_EQ(ran.status, 0) << ran.errors.toStdString();
    EXPECT_TRUE(fs::is_regular_file(folder / "image.frag"));
    EXPECT_TRUE(workFolders(folder).empty()) << workFolders(folder).front();
}

// A small filesystem of the test's own, mounted for the test's life.
class SmallFilesystem
{
public:
    SmallFilesystem(const fs::path &at, const std::string &size) : _at(at)
    {
        fs::create_directories(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
            _mounted = true;
        else
            _refusal = std::strerror(errno);
    }
    ~SmallFilesystem()
    {
        if (_mounted)
            ::umount2(_at.c_str(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool mounted() const { return _mounted; }
    const std::string &refusal() const { return _refusal; }

private:
    fs::path _at;
    bool _mounted = false;
    std::string _refusal;
};

struct Shortage
{
    const char *name;
    // Under a file-size limit of 2 MiB, else on a full 1 MiB filesystem.
    bool sizeLimit;
    // --new, else the sound project's import.
    bool starter;
    const char *file;
    const char *cause;
};

class WriteShortageTest : public testing::TestWithParam<Shortage>
{
};

// A write that the system refuses (a file-size limit, a full disk) ends the run with one
// message naming the file and the cause, the status 1, and no half-made production: no
// folder and no work folder beside it.
TEST_P(WriteShortageTest, NamesTheFileAndTheCauseAndLeavesNothing)
{
    const Shortage &shortage = GetParam();
    ProgramRun program;
    const fs::path room = program.folder() / "room";
    std::unique_ptr<SmallFilesystem> filesystem;
    if (shortage.sizeLimit) {
        fs::create_directories(room);
        program.limitFileSize(2048 * 1024);
    } else {
        filesystem = std::make_unique<SmallFilesystem>(room, "1m");
        if (!filesystem->mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << filesystem->refusal() << ")";
    }
    const fs::path folder = room / "production";
    QStringList arguments{"--new", path(folder)};
    if (!shortage.starter) {
        const fs::path json = program.folder() / "project.json";
        std::ofstream(json) << soundProject("return vec2(sin(6.2831853 * 440.0 * time));");
        arguments = QStringList{"--import-shadertoy", path(json), path(folder)};
    }
    const Ran ran = runHeadless(program, arguments);
    EXPECT_EQ(ran.status, 1) << ran.errors.toStdString();
    EXPECT_EQ(ran.errors.count('\n'), 1) << ran.errors.toStdString();
    EXPECT_TRUE(ran.errors.startsWith("morvelin: " + path(folder / shortage.file) + ": ")) << ran.errors.toStdString();
    EXPECT_TRUE(ran.errors.contains(shortage.cause)) << ran.errors.toStdString();
    EXPECT_TRUE(fs::is_empty(room)) << fs::directory_iterator(room)->path();
}

INSTANTIATE_TEST_SUITE_P(
    Shortages, WriteShortageTest,
    testing::Values(Shortage{"NewUnderAFileSizeLimit", true, true, "track.mp3", "File too large"},
                    Shortage{"ImportUnderAFileSizeLimit", true, false, "track.wav", "File too large"},
                    Shortage{"NewOnAFullDisk", false, true, "track.mp3", "No space left on device"},
                    Shortage{"ImportOnAFullDisk", false, false, "track.wav", "No space left on device"}),
    [](const testing::TestParamInfo<Shortage> &info) { return info.param.name; });

} // namespace
