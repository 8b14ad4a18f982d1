// The real program's --profile with no display at all: the CSV it writes, the plot beside
// it and the summary on standard output, for a shader whose 3D pass does work that grows
// with the music's time while its post pass stays the same.

#include "profile/profilereport.h"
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
#include <string>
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
    // Frames 7 to 26 loop 467 to 1733 times, frames 106 to 125 7067 to 8333 times. Each
    // kind by its least time: whatever else the machine does only adds to a pass's.
    const auto least = [](const std::vector<double> &ms) { return *std::min_element(ms.begin(), ms.end()); };
    EXPECT_GT(least(late3d), 3.0 * least(early3d));
    EXPECT_LT(least(latePost), 3.0 * least(earlyPost) + 0.5);

    const QImage plot(QString::fromStdString((program->folder() / "costs.png").string()));
    EXPECT_EQ(plot.size(), QSize(1600, 600));
    // Frames 6 to 125 lie in bars 0 and 1 at 122 beats a minute: one section, and the whole.
    const QString output = program->output();
    EXPECT_TRUE(output.contains("bars 0-1: 120 frames, median")) << output.toStdString();
    EXPECT_TRUE(output.contains("frames 6-125")) << output.toStdString();
}

// A production with passes of its own: a column for each pass by its name, in the order
// they run, with each pass's own time in it (the heavier pass costs more), and the chart
// stacks each pass in its colour with a swatch of it in the legend.
TEST_F(ProfileEndToEnd, PassesOfTheProductionsOwnHaveAColumnAndAColourEach)
{
    // Each pass loops per pixel, so that even the lightest takes rows of the chart.
    const auto loop = [](int steps, const char *read) {
        return std::string("void mainImage(out vec4 c, in vec2 p) {\n"
                           "    float v = texture(iChannel0, p / iResolution.xy).r;\n"
                           "    for (int i = 0; i < ") +
               std::to_string(steps) + "; ++i)\n        v = fract(v * 1.37 + sin(float(i) + p.x));\n    c = vec4(v" +
               read + ", 0.0, 0.0, 1.0);\n}\n";
    };
    program->writeResource("passes.ini", "[seed]\nshader = seed.frag\nrun = once\n"
                                         "[heavy]\nshader = heavy.frag\nchannel0 = pass seed\n"
                                         "[blur_2]\nshader = blur.frag\nchannel0 = pass heavy\n"
                                         "[show]\nshader = show.frag\nchannel0 = pass blur_2\n");
    program->writeResource("seed.frag", loop(500, ""));
    program->writeResource("heavy.frag", loop(12000, ""));
    program->writeResource("blur.frag", loop(2500, " * 0.5"));
    program->writeResource("show.frag", loop(2500, ""));
    runHeadless({"--profile", "costs.csv", "--size", "64x36", "--frames", "0:30"});
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();

    QFile csv(QString::fromStdString((program->folder() / "costs.csv").string()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 30);
    EXPECT_EQ(lines[0], "frame,time,seed_ms,heavy_ms,blur_2_ms,show_ms,gpu_ms,cpu_ms");
    std::vector<double> heavy, show;
    for (int i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 8);
        EXPECT_EQ(fields[0].toInt(), i - 1);
        EXPECT_GT(fields[7].toDouble(), 0.0);
        // The pass that runs once, after the load, is in the first frame only (where Mesa's
        // software renderer may leave the first frame's queries, and so its GPU time,
        // unmeasured).
        if (i == 1)
            continue;
        EXPECT_TRUE(fields[2].isEmpty());
        double sum = 0.0;
        for (int field = 3; field <= 5; ++field) {
            bool number = false;
            const double ms = fields[field].toDouble(&number);
            EXPECT_TRUE(number && ms > 0.0) << "field " << field;
            sum += ms;
        }
        EXPECT_NEAR(fields[6].toDouble(), sum, 0.002);
        heavy.push_back(fields[3].toDouble());
        show.push_back(fields[5].toDouble());
    }
    EXPECT_GT(median(heavy), 2.0 * median(show));

    const QImage plot(QString::fromStdString((program->folder() / "costs.png").string()));
    ASSERT_EQ(plot.size(), QSize(1600, 600));
    const QRect area = ProfileReport::chartArea(plot.size());
    const auto found = [&plot](const QRect &where, const QColor &colour) {
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x)
                if (plot.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    const QRect legend(0, 0, plot.width(), area.top());
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_TRUE(found(legend, ProfileReport::passColour(pass))) << "no swatch for pass " << pass;
        // The pass that runs once has its frame 0 alone, which may be unmeasured.
        if (pass > 0) {
            EXPECT_TRUE(found(area, ProfileReport::passColour(pass))) << "pass " << pass << " not in the chart";
        }
    }
    EXPECT_FALSE(found(area, ProfileReport::passColour(4))) << "a fifth colour for four passes";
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
