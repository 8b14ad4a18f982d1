#include "support/programrun.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A cheap test production: the whole picture tells the frame number, red its low byte
// and green its high byte.
const char *const CountingShader = R"(#version 130
uniform int iFrame;
void main() {
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, float(iFrame / 256) / 255.0, 0.0, 1.0);
})";

struct Streams
{
    int count = 0;
    QJsonObject video;
    QJsonObject audio;
};

Streams probe(const fs::path &file)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                              "stream=codec_type,codec_name,width,height,nb_read_frames", "-of", "json",
                              QString::fromStdString(file.string())});
    ffprobe.waitForFinished(120000);
    EXPECT_EQ(ffprobe.exitCode(), 0) << "ffprobe cannot read " << file << ": "
                                     << ffprobe.readAllStandardError().toStdString();
    Streams streams;
    const QJsonArray all = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object()["streams"].toArray();
    streams.count = int(all.size());
    for (const auto &value : all) {
        const QJsonObject stream = value.toObject();
        (stream["codec_type"] == "video" ? streams.video : streams.audio) = stream;
    }
    return streams;
}

// The processes (running, not yet reaped ones have no environment left) whose
// environment holds the entry: the program's children and theirs all inherit it.
QStringList processesWith(const QByteArray &entry)
{
    QStringList found;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0)
            continue;
        std::ifstream file("/proc/" + pid.toStdString() + "/environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(file), {}};
        if (QByteArray::fromStdString(environment).split('\0').contains(entry)) {
            std::ifstream command("/proc/" + pid.toStdString() + "/cmdline", std::ios::binary);
            std::string line{std::istreambuf_iterator<char>(command), {}};
            std::replace(line.begin(), line.end(), '\0', ' ');
            found << pid + ": " + QString::fromStdString(line);
        }
    }
    return found;
}

class VideoEndToEnd : public testing::Test
{
protected:
    // The program with the test production and a tone of seconds as its music, started
    // in Video mode with the launcher's output left at its default.
    void startExport(double seconds, const QProcessEnvironment &extra = {})
    {
        program = std::make_unique<ProgramRun>();
        program->writeResource("graphics.frag", CountingShader);
        Tone::make(program->resources() / "track.mp3", seconds);
        QProcessEnvironment environment = extra;
        environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
        program->start("dummy", environment);
        // The mark finds the program itself: an empty search later means something.
        ASSERT_FALSE(processesWith(mark).isEmpty());
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program->errors().toStdString();
        XDisplay::key(*launcher, "alt+v");
        XDisplay::key(*launcher, "alt+s");
        ASSERT_TRUE(XDisplay::waitForWindowGone(*launcher));
    }

    fs::path video() const { return program->folder() / "morvelin.mp4"; }

    QStringList progressLines() { return program->output().split('\n', Qt::SkipEmptyParts); }

    // Nothing the program started is still running.
    bool nothingLeft() const
    {
        QDeadlineTimer deadline(10000);
        while (!processesWith(mark).isEmpty() && !deadline.hasExpired())
            QThread::msleep(50);
        return processesWith(mark).isEmpty();
    }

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
        EXPECT_TRUE(errors.contains("morvelin: Cannot export the video to \"morvelin.mp4\": " + cause))
            << errors.toStdString();
        EXPECT_TRUE(nothingLeft()) << processesWith(mark).join('\n').toStdString();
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

    const Streams streams = probe(video());
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.video["codec_name"], "h264");
    // The launcher offers the display's own size first.
    EXPECT_EQ(streams.video["width"].toInt(), 1920);
    EXPECT_EQ(streams.video["height"].toInt(), 1080);
    EXPECT_EQ(streams.video["nb_read_frames"], "60");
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
    const Streams streams = probe(video());
    EXPECT_EQ(streams.video["nb_read_frames"].toString().toInt(), frames);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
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

} // namespace
