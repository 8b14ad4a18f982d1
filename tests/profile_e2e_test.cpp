// The real program's --profile with no display at all: the CSV it writes, the plot beside
// it and the summary on standard output, for a shader whose 3D pass does work that grows
// with the music's time while its post pass stays the same.

#include "support/programrun.h"
#include "support/risingshader.h"
#include "support/tone.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;


double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class ProfileEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramRun>();
        program->writeShader(RisingShader);
        program->removeResource("sync.rocket");
        Tone::make(program->resources() / "track.mp3", 10.0);
    }

    void runHeadless(const QStringList &arguments)
    {
        program->start(arguments, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
        ASSERT_TRUE(program->waitForExit(300000)) << program->errors().toStdString();
    }

    std::unique_ptr<ProgramRun> program;
};

TEST_F(ProfileEndToEnd, WritesEveryFramesPassesThePlotAndTheSummary)
{
    runHeadless({"--profile", "costs.csv", "--size", "64x36", "--frames", "6:126"});
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();

    QFile csv(QString::fromStdString((program->folder() / "costs.csv").string()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 120);
    EXPECT_EQ(lines[0], "frame,time,precalc_ms,3d_ms,post_ms,gpu_ms,cpu_ms");
    std::vector<double> early3d, late3d, earlyPost, latePost;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 7) << lines[i].toStdString();
        const int frame = fields[0].toInt();
        EXPECT_EQ(frame, 5 + i);
        EXPECT_NEAR(fields[1].toDouble(), frame / 60.0, 1e-6);
        // Only the first frame runs the precalculation (Mesa's software renderer may leave
        // that one pass, and so the frame's GPU time, unmeasured).
        if (i != 1) {
            EXPECT_TRUE(fields[2].isEmpty()) << lines[i].toStdString();
        }
        const double threeD = fields[3].toDouble();
        const double post = fields[4].toDouble();
        if (!fields[5].isEmpty()) {
            EXPECT_NEAR(fields[5].toDouble(), fields[2].toDouble() + threeD + post, 0.002) << lines[i].toStdString();
        } else {
            EXPECT_EQ(i, 1) << lines[i].toStdString();
        }
        EXPECT_GT(fields[6].toDouble(), 0.0);
        if (i > 1 && i <= 21) {
            early3d.push_back(threeD);
            earlyPost.push_back(post);
        } else if (i > 100) {
            late3d.push_back(threeD);
            latePost.push_back(post);
        }
    }
    // Frames 7 to 26 loop 467 to 1733 times, frames 106 to 125 7067 to 8333 times.
    EXPECT_GT(median(late3d), 3.0 * median(early3d));
    EXPECT_LT(median(latePost), 3.0 * median(earlyPost) + 0.5);

    const QImage plot(QString::fromStdString((program->folder() / "costs.png").string()));
    EXPECT_EQ(plot.size(), QSize(1600, 600));
    // Frames 6 to 125 lie in bars 0 and 1 at 122 beats a minute: one section, and the whole.
    const QString output = program->output();
    EXPECT_TRUE(output.contains("bars 0-3: 120 frames, median")) << output.toStdString();
    EXPECT_TRUE(output.contains("frames 6-125")) << output.toStdString();
}

TEST_F(ProfileEndToEnd, FailuresAndUsageErrors)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *error;
    };
    const Case cases[] = {
        {"no file", {"--profile"}, 2, "--profile"},
        {"with an export", {"--profile", "a.csv", "--export", "b.mp4"}, 2, "one at a time"},
        {"frames past the music", {"--profile", "a.csv", "--frames", "900:910"}, 2, "past the music's last frame"},
        {"folder missing", {"--profile", "missing/a.csv", "--frames", "0:2", "--size", "64x36"}, 1, "missing/a.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        program = std::make_unique<ProgramRun>();
        program->writeShader(RisingShader);
        Tone::make(program->resources() / "track.mp3", 10.0);
        runHeadless(c.arguments);
        EXPECT_EQ(program->exitCode(), c.status) << program->errors().toStdString();
        EXPECT_TRUE(program->errors().contains(c.error)) << program->errors().toStdString();
    }
}

} // namespace
