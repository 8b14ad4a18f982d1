#include "support/command.h"
#include "support/mediafile.h"
#include "support/processes.h"
#include "support/programrun.h"
#include "support/smallfilesystem.h"
#include "support/tone.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

// A cheap picture of the frame number and the place, which no two frames share.
const char *const BandShader = R"(#version 130
uniform vec2 iResolution;
uniform int iFrame;
void main() {
    vec2 band = floor(gl_FragCoord.xy / iResolution * 8.0);
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, band / 7.0, 1.0);
})";

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names in folder that begin with a dot: an export's temporaries are hidden.
std::vector<std::string> hiddenNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// The children of a process, as /proc lists them for each of its threads.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    for (const QString &task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + task.toStdString() + "/children");
        for (pid_t child; list >> child;)
            children.push_back(child);
    }
    return children;
}

// Each case exports over a good file made by an export before it and checks that what ends
// the export leaves that file byte for byte, no temporary beside it and nothing running.
class ExportFailureEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramRun>();
        program->writeShader(BandShader);
        Tone::make(program->resources() / "track.mp3", 20.0);
    }

    fs::path file(const std::string &name) const { return program->folder() / name; }

    // Starts the program headless with these arguments, after the words of prefix (a
    // program that starts it, such as prlimit).
    void start(const QStringList &arguments, const QStringList &prefix = {})
    {
        process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(program->folder().string()));
        output.clear();
        errors.clear();
        QStringList words = prefix;
        words << QString::fromStdString(program->executable().string()) << arguments;
        process->start(words.takeFirst(), words);
        ASSERT_TRUE(process->waitForStarted(10000));
    }

    // The lines of standard output so far that begin with start.
    int linesStartingWith(const QString &start) const
    {
        int count = 0;
        for (const QString &line : output.split('\n', Qt::SkipEmptyParts))
            count += line.startsWith(start) ? 1 : 0;
        return count;
    }

    // Reads standard output until it holds lines lines beginning with start, or the
    // program ended; whether it does.
    bool waitForLines(int lines, const QString &start = {})
    {
        const QDeadlineTimer deadline(120000);
        while (linesStartingWith(start) < lines && process->state() == QProcess::Running && !deadline.hasExpired()) {
            process->waitForReadyRead(100);
            output += process->readAllStandardOutput();
        }
        return linesStartingWith(start) >= lines;
    }

    // Waits for the end; the exit code, or -1 for a program that did not exit by itself.
    int finish()
    {
        if (!process->waitForFinished(180000))
            return -1;
        output += process->readAllStandardOutput();
        errors += process->readAllStandardError();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    // Exports frames of name to its end with status 0: the good file a case exports over.
    std::string makeGood(const std::string &name, const QString &frames = "0:6")
    {
        start({"--export", QString::fromStdString(name), "--size", "64x36", "--frames", frames});
        EXPECT_EQ(finish(), 0) << errors.toStdString();
        const std::string bytes = contents(file(name));
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }

    std::unique_ptr<ProgramRun> program;
    std::unique_ptr<QProcess> process;
    QString output;
    QString errors;
    // An environment entry that marks every process of this run, ffmpeg included.
    const QByteArray mark = "MORVELIN_EXPORTFAILURE_E2E=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
};

#define EXPECT_LEFT_AS_IT_WAS(folder, name, good)                                                                      \
    do {                                                                                                               \
        EXPECT_TRUE(contents((folder) / (name)) == (good)) << "the file before the export was changed";                \
        EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{}) << "a temporary was left";                         \
        EXPECT_TRUE(Processes::noneLeftWith(mark)) << Processes::withEnvironment(mark).join('\n').toStdString();      \
    } while (false)

// The disk fills up during an export over a good MKV on the same filesystem: ffmpeg's own
// words say so, and the good file is all that is left.
TEST_F(ExportFailureEndToEnd, FullDiskLeavesTheFileThatWasThere)
{
    const std::string good = makeGood("out.mkv");
    const SmallFilesystem small(file("small"), "256k");
    if (!small.mounted())
        GTEST_SKIP() << "this machine refuses to mount a tmpfs; FileSizeLimit covers a write that cannot go on";
    fs::copy_file(file("out.mkv"), file("small/out.mkv"));
    start({"--export", "small/out.mkv", "--size", "64x36"});
    EXPECT_EQ(finish(), 1);
    EXPECT_TRUE(errors.contains(QRegularExpression("\nmorvelin: Cannot export the video to \"small/out.mkv\": "
                                                   "[^\n]*No space left on device\n$")))
        << errors.toStdString();
    EXPECT_LEFT_AS_IT_WAS(file("small"), "out.mkv", good);
}

// A file-size limit the program and ffmpeg run under (RLIMIT_FSIZE) ends ffmpeg with
// SIGXFSZ: the message names it and the good file stays.
TEST_F(ExportFailureEndToEnd, FileSizeLimitLeavesTheFileThatWasThere)
{
    const std::string good = makeGood("out.mp4");
    start({"--export", "out.mp4", "--size", "64x36"}, {"prlimit", "--fsize=65536", "--core=0"});
    EXPECT_EQ(finish(), 1);
    // After ffmpeg's progress line, which a killed ffmpeg did not end.
    EXPECT_TRUE(errors.contains(QRegularExpression("morvelin: Cannot export the video to \"out.mp4\": ffmpeg "
                                                   "(was killed by signal 25 \\(File size limit exceeded\\)|"
                                                   "[^\n]*File too large)")))
        << errors.toStdString();
    EXPECT_LEFT_AS_IT_WAS(program->folder(), "out.mp4", good);
}

// --quality 0 is lossless, which H.264's high profile refuses: the message is ffmpeg's
// cause, never the queue warning ffmpeg may print before it, in every run.
TEST_F(ExportFailureEndToEnd, RefusedQualityQuotesFfmpegsCause)
{
    const std::string good = makeGood("out.mp4");
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        start({"--export", "out.mp4", "--size", "64x36", "--quality", "0"});
        EXPECT_EQ(finish(), 1);
        EXPECT_TRUE(errors.contains(QRegularExpression("\nmorvelin: Cannot export the video to \"out.mp4\": ffmpeg "
                                                       "exited with status 1: [^\n]*high profile doesn't support "
                                                       "lossless\n$")))
            << errors.toStdString();
        EXPECT_LEFT_AS_IT_WAS(program->folder(), "out.mp4", good);
    }
}

// ffmpeg killed in the middle leaves no broken file: the good one stays, and the message
// says what happened to ffmpeg.
TEST_F(ExportFailureEndToEnd, KilledEncoderLeavesTheFileThatWasThere)
{
    const std::string good = makeGood("out.mp4");
    start({"--export", "out.mp4", "--size", "64x36"});
    ASSERT_TRUE(waitForLines(30)) << process->readAllStandardError().toStdString();
    const std::vector<pid_t> children = childrenOf(pid_t(process->processId()));
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(::kill(children[0], SIGKILL), 0);
    EXPECT_EQ(finish(), 1);
    // After ffmpeg's progress line, which a killed ffmpeg did not end.
    EXPECT_TRUE(errors.contains(QRegularExpression("morvelin: Cannot export the video to \"out.mp4\": ffmpeg "
                                                   "was killed by signal 9 \\(Killed\\)\n$")))
        << errors.toStdString();
    EXPECT_LEFT_AS_IT_WAS(program->folder(), "out.mp4", good);
}

// SIGTERM while the frames before a range are drawn (none written yet) ends the export
// with the signal's status and writes no file: the good one is not replaced by music alone.
TEST_F(ExportFailureEndToEnd, SignalDuringThePreRollWritesNoFile)
{
    const std::string good = makeGood("out.mp4");
    // A silent production long enough for the range, whose pass reads its previous frame:
    // every frame from 0 is drawn before the first of the range.
    program->removeResource("track.mp3");
    program->writeResource("production.ini", "length=2000\n");
    program->writeResource("count.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                         "    c = texture(iChannel0, p / iResolution.xy) + 1.0;\n}\n");
    program->writeResource("show.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                        "    c = texture(iChannel0, p / iResolution.xy) / 255.0;\n}\n");
    program->writeResource("passes.ini", "[count]\nshader = count.frag\nchannel0 = pass count\n"
                                         "[show]\nshader = show.frag\nchannel0 = pass count\n");
    start({"--export", "out.mp4", "--size", "64x36", "--frames", "100000:100030"});
    ASSERT_TRUE(waitForLines(5, "pre-roll ")) << output.toStdString() << process->readAllStandardError().toStdString();
    ::kill(pid_t(process->processId()), SIGTERM);
    EXPECT_EQ(finish(), 128 + SIGTERM) << errors.toStdString();
    EXPECT_EQ(linesStartingWith("pre-roll "), linesStartingWith("")) << "a frame of the range was written";
    EXPECT_LEFT_AS_IT_WAS(program->folder(), "out.mp4", good);
}

// The program killed by SIGKILL takes ffmpeg with it at once. Its temporary cannot be
// removed then; the next export into the same name removes it, its process being gone.
TEST_F(ExportFailureEndToEnd, KilledProgramTakesFfmpegAlongAndTheNextExportTidiesUp)
{
    const std::string good = makeGood("out.mp4");
    start({"--export", "out.mp4", "--size", "64x36"});
    ASSERT_TRUE(waitForLines(30)) << process->readAllStandardError().toStdString();
    const pid_t pid = pid_t(process->processId());
    ASSERT_EQ(childrenOf(pid).size(), 1u);
    // ffmpeg opens its file once its encoders have their first frames.
    const std::string temporary = ".out.mp4." + std::to_string(pid) + ".part.mp4";
    const QDeadlineTimer deadline(60000);
    while (!fs::exists(file(temporary)) && !deadline.hasExpired())
        process->waitForReadyRead(50);
    ASSERT_TRUE(fs::exists(file(temporary))) << "ffmpeg did not open " << temporary;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(finish(), -1);
    EXPECT_TRUE(Processes::noneLeftWith(mark, 3000)) << Processes::withEnvironment(mark).join('\n').toStdString();
    EXPECT_TRUE(contents(file("out.mp4")) == good);
    const std::vector<std::string> left = hiddenNames(program->folder());
    ASSERT_EQ(left, std::vector<std::string>{temporary});

    const std::string next = makeGood("out.mp4", "0:3");
    EXPECT_EQ(MediaFile::probe(file("out.mp4")).frames(), 3);
    EXPECT_EQ(hiddenNames(program->folder()), std::vector<std::string>{});
}

struct Format
{
    const char *name;
    const char *output;
};

class ExportShorterTest : public ExportFailureEndToEnd, public testing::WithParamInterface<Format>
{
};

// The music of a file ends with its last picture (to a frame), a whole export's and one's
// that a signal ended early, which replaces the file that was there with its own frames.
TEST_P(ExportShorterTest, MusicEndsWithTheLastPicture)
{
    const std::string name = GetParam().output;
    constexpr double Frame = 1.0 / 60.0;
    makeGood(name, "0:6");
    start({"--export", QString::fromStdString(name), "--size", "64x36", "--frames", "0:45"});
    ASSERT_EQ(finish(), 0) << errors.toStdString();
    EXPECT_EQ(MediaFile::probe(file(name)).frames(), 45);
    EXPECT_NEAR(MediaFile::streamEnd(file(name), "a"), MediaFile::streamEnd(file(name), "v"), Frame);
    EXPECT_NEAR(MediaFile::streamEnd(file(name), "v"), 45 * Frame, Frame);

    start({"--export", QString::fromStdString(name), "--size", "64x36"});
    ASSERT_TRUE(waitForLines(40)) << process->readAllStandardError().toStdString();
    ::kill(pid_t(process->processId()), SIGINT);
    EXPECT_EQ(finish(), 128 + SIGINT) << errors.toStdString();
    const int frames = int(output.count('\n'));
    EXPECT_LT(frames, 1200);
    EXPECT_EQ(MediaFile::probe(file(name)).frames(), frames);
    const double video = MediaFile::streamEnd(file(name), "v");
    EXPECT_NEAR(video, frames * Frame, Frame);
    EXPECT_NEAR(MediaFile::streamEnd(file(name), "a"), video, Frame);
    EXPECT_EQ(hiddenNames(program->folder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportShorterTest,
                         testing::Values(Format{"Mp4", "out.mp4"}, Format{"Mov", "out.mov"}, Format{"Mkv", "out.mkv"},
                                         Format{"WebM", "out.webm"}),
                         [](const testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

} // namespace
