#include "support/mediafile.h"
#include "support/processes.h"
#include "support/programrun.h"
#include "support/tone.h"
#include "support/xdisplay.h"
#include "support/xvfbserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A cheap test production: the whole picture tells the frame number, red its low byte
// and green its high byte.
const char *const CountingShader = R"(#version 130
uniform int iFrame;
void main() {
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, float(iFrame / 256) / 255.0, 0.0, 1.0);
})";

// The picture tells its size and orientation: green is the column band and blue the row
// band (counted from the top) of an 8 × 8 grid over iResolution, red the frame number.
const char *const BandShader = R"(#version 130
uniform vec2 iResolution;
uniform int iFrame;
void main() {
    vec2 band = floor(vec2(gl_FragCoord.x, iResolution.y - gl_FragCoord.y) / iResolution * 8.0);
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, band / 7.0, 1.0);
})";

// An X server of its own with a screen of the given size, the display of this test
// program's windows, keys and screenshots (and of the programs it starts) while it lives.
class SmallScreen
{
public:
    SmallScreen(int width, int height)
        : _previous(qgetenv("DISPLAY"))
        , _server({"-screen", "0", QString("%1x%2x24").arg(width).arg(height), "+extension", "GLX", "+extension",
                   "RANDR", "-nolisten", "tcp"})
    {
        qputenv("DISPLAY", ":" + _server.number());
    }
    ~SmallScreen() { qputenv("DISPLAY", _previous); }

private:
    QByteArray _previous;
    XvfbServer _server;
};

class VideoEndToEnd : public testing::Test
{
protected:
    // The program with the test production and a tone of seconds as its music, started
    // in Video mode with the launcher's output left at its default.
    void startExport(double seconds, const QProcessEnvironment &extra = {}, const char *shader = CountingShader)
    {
        program = std::make_unique<ProgramRun>();
        program->writeShader(shader);
        Tone::make(program->resources() / "track.mp3", seconds);
        QProcessEnvironment environment = extra;
        environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
        program->start("dummy", environment);
        // The mark finds the program itself: an empty search later means something.
        ASSERT_FALSE(Processes::withEnvironment(mark).isEmpty()) << program->errors().toStdString();
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program->errors().toStdString();
        XDisplay::key(*launcher, "alt+v");
        XDisplay::key(*launcher, "alt+s");
        ASSERT_TRUE(XDisplay::waitForWindowGone(*launcher));
    }

    fs::path video() const { return program->folder() / "morvelin-by-pallisto.mp4"; }

    QStringList progressLines() { return program->output().split('\n', Qt::SkipEmptyParts); }

    // Nothing the program started is still running.
    bool nothingLeft() const { return Processes::noneLeftWith(mark); }

    void expectFailure(const QString &cause)
    {
        const auto box = XDisplay::waitForWindow("^Morvelin$", 60000);
        ASSERT_TRUE(box) << program->errors().toStdString();
        // The box waits for the user; the program does not end by itself meanwhile.
        EXPECT_TRUE(program->running());
        XDisplay::key(*box, "Return");
        ASSERT_TRUE(program->waitForExit(15000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 1);
        const QString errors = program->errors();
        EXPECT_TRUE(errors.contains("morvelin: Cannot export the video to \"morvelin-by-pallisto.mp4\": " + cause))
            << errors.toStdString();
        EXPECT_TRUE(nothingLeft()) << Processes::withEnvironment(mark).join('\n').toStdString();
    }

    // The search path with a script named ffmpeg, of this body, first on it.
    QProcessEnvironment fakeFfmpeg(const std::string &body)
    {
        folder = std::make_unique<QTemporaryDir>();
        const fs::path bin = fs::path(folder->path().toStdString()) / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromStdString(bin.string()) + ":" + qEnvironmentVariable("PATH"));
        return environment;
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ProgramRun> program;
    // An environment entry that marks every process of this run.
    const QByteArray mark = "MORVELIN_VIDEO_E2E=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
};

TEST_F(VideoEndToEnd, CompleteExportEndsWithStatusZeroAndEveryFrame)
{
    startExport(1.0);
    ASSERT_TRUE(program->waitForExit(300000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_TRUE(nothingLeft());

    const QStringList lines = progressLines();
    ASSERT_EQ(lines.size(), 60) << program->output().toStdString();
    EXPECT_EQ(lines.first(), "0.0 1.0");
    EXPECT_EQ(lines.last(), "0.9833333333333333 1.0");

    const MediaFile::Streams streams = MediaFile::probe(video());
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.video["codec_name"], "h264");
    // The launcher offers the display's own size first.
    EXPECT_EQ(streams.video["width"].toInt(), 1920);
    EXPECT_EQ(streams.video["height"].toInt(), 1080);
    EXPECT_EQ(streams.frames(), 60);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
}

TEST_F(VideoEndToEnd, EscapeEndsTheExportWithAShorterValidFile)
{
    startExport(30.0);
    const auto window = XDisplay::waitForWindow("^Morvelin by Pallisto$", 60000);
    ASSERT_TRUE(window) << program->errors().toStdString();
    const QPoint middle = XDisplay::geometry(*window).center();
    // A few frames were drawn: the window shows a frame number past them.
    const QDeadlineTimer deadline(120000);
    int shown = 0;
    while (shown < 5 && !deadline.hasExpired() && program->running()) {
        const QColor colour = XDisplay::screenshot().pixelColor(middle);
        shown = colour.blue() == 0 ? colour.red() + 256 * colour.green() : 0;
    }
    ASSERT_GE(shown, 5) << program->errors().toStdString();
    XDisplay::key(*window, "Escape");
    ASSERT_TRUE(program->waitForExit(120000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_TRUE(nothingLeft());

    // Every frame begun was written, the one that saw the key too.
    const int frames = int(progressLines().size());
    EXPECT_GT(frames, shown);
    EXPECT_LT(frames, 1800);
    const MediaFile::Streams streams = MediaFile::probe(video());
    EXPECT_EQ(streams.frames(), frames);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
    // The music stops with the last picture.
    EXPECT_NEAR(MediaFile::streamEnd(video(), "a"), MediaFile::streamEnd(video(), "v"), 1.0 / 60);
}

TEST_F(VideoEndToEnd, EncoderThatExitsAtOnceEndsWithStatusOne)
{
    startExport(1.0, fakeFfmpeg("exit 1"));
    expectFailure("ffmpeg exited with status 1");
}

TEST_F(VideoEndToEnd, EncoderThatDiesDuringTheExportEndsWithStatusOne)
{
    // About three frames of 1920x1080, then gone.
    startExport(1.0, fakeFfmpeg("head -c 20000000 >/dev/null; exit 2"));
    expectFailure("ffmpeg exited with status 2");
}

TEST_F(VideoEndToEnd, NoEncoderOnThePathEndsWithStatusOne)
{
    folder = std::make_unique<QTemporaryDir>();
    QProcessEnvironment environment;
    environment.insert("PATH", folder->path());
    startExport(1.0, environment);
    expectFailure("cannot start \"ffmpeg\": No such file or directory");
}

// The screen is smaller than the video and cuts off any window of the video's size: the
// file still holds the whole picture at the chosen size, every frame of it.
TEST_F(VideoEndToEnd, ExportIsWholeWhateverTheScreensSize)
{
    SmallScreen screen(1280, 720);
    startExport(0.2, {}, BandShader);
    ASSERT_TRUE(program->waitForExit(300000));
    EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_TRUE(nothingLeft());

    const MediaFile::Streams streams = MediaFile::probe(video());
    // The launcher chooses 1920x1080 for a video, though the screen has no such mode.
    ASSERT_EQ(streams.video["width"].toInt(), 1920);
    ASSERT_EQ(streams.video["height"].toInt(), 1080);
    ASSERT_EQ(streams.frames(), 12);
    const std::vector<std::string> pictures = MediaFile::rgbFrames(video(), 1920, 1080);
    ASSERT_EQ(pictures.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(pictures[n].data());
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const int x = column * 240 + 120;
                const int y = row * 135 + 67;
                const std::uint8_t *pixel = rgb + (std::size_t(y) * 1920 + x) * 3;
                const int expected[3] = {n, int(std::lround(column * 255.0 / 7)), int(std::lround(row * 255.0 / 7))};
                // Only the encoder's conversion to YUV and back moves a flat colour, by a few steps.
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(pixel[channel], expected[channel], 4)
                        << "frame " << n << ", cell " << column << "," << row << ", channel " << channel;
            }
        }
    }
}

struct Cancelling
{
    const char *name;
    std::function<void(XDisplay::Window)> cancel;
};

class VideoCancelTest : public VideoEndToEnd, public testing::WithParamInterface<Cancelling>
{
};

// The progress window shows while the export runs; its Cancel, or closing it, ends the
// export with a valid file of the frames so far and status 0.
TEST_P(VideoCancelTest, ProgressWindowEndsTheExportWithAValidFile)
{
    startExport(30.0);
    const auto progress = XDisplay::waitForWindow("^Exporting morvelin-by-pallisto\\.mp4$", 60000);
    ASSERT_TRUE(progress) << program->errors().toStdString();
    const QDeadlineTimer deadline(120000);
    while (progressLines().size() < 5 && program->running() && !deadline.hasExpired())
        program->waitForExit(100);
    ASSERT_GE(progressLines().size(), 5) << program->errors().toStdString();
    GetParam().cancel(*progress);
    ASSERT_TRUE(program->waitForExit(120000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_TRUE(nothingLeft());

    const int frames = int(progressLines().size());
    EXPECT_LT(frames, 1800);
    const MediaFile::Streams streams = MediaFile::probe(video());
    EXPECT_EQ(streams.frames(), frames);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
    // The music stops with the last picture.
    EXPECT_NEAR(MediaFile::streamEnd(video(), "a"), MediaFile::streamEnd(video(), "v"), 1.0 / 60);
}

INSTANTIATE_TEST_SUITE_P(Ways, VideoCancelTest,
                         testing::Values(Cancelling{"CancelButton", [](XDisplay::Window window) {
                                             // The only button has the focus.
                                             XDisplay::key(window, "space");
                                         }},
                                         Cancelling{"WindowClosed",
                                                    [](XDisplay::Window window) { XDisplay::close(window); }}),
                         [](const testing::TestParamInfo<Cancelling> &info) { return info.param.name; });

} // namespace
