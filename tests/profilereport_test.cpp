// The profiler's report of made-up runs: the CSV lines, the summary by sections of four bars,
// the chart's pixels and the files written. The program has only a QCoreApplication here,
// as on the command line, so every chart is drawn without text.

#include "profile/profilereport.h"
#include "render/frametiming.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Failures show the text and the colour, not their bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name().toStdString();
}

namespace {

// The frames are those of every mode: 60 a second, and a budget of 16.67 ms.
constexpr FrameTiming Timing;
const double FrameSeconds = Timing.frameSeconds();
// 120 beats a minute, four to the bar: a bar is 2 s, a section of four bars 8 s or 480 frames.
const Tempo Steady{120.0, 4, 8};

FrameCost gpuFrame(int frame, double threeD, double post, std::optional<double> precalc = {})
{
    FrameCost cost;
    cost.frame = frame;
    cost.time = Timing.frameTime(frame);
    cost.passNames = fixedPassNames();
    cost.passMs = {precalc, threeD, post};
    cost.gpuMs = precalc.value_or(0.0) + threeD + post;
    // Longer than the budget: the report must go by the GPU's time when it has one.
    cost.cpuMs = 30.0;
    return cost;
}

FrameCost cpuFrame(int frame, double cpu)
{
    FrameCost cost;
    cost.frame = frame;
    cost.time = Timing.frameTime(frame);
    cost.passNames = fixedPassNames();
    cost.passMs.resize(3);
    cost.cpuMs = cpu;
    return cost;
}

// A frame of a passes.ini production: its passes' names and times, each timed on the GPU.
FrameCost namedFrame(int frame, const PassNames &names, const std::vector<std::optional<double>> &times)
{
    FrameCost cost;
    cost.frame = frame;
    cost.time = Timing.frameTime(frame);
    cost.passNames = names;
    cost.passMs = times;
    double sum = 0.0;
    for (const std::optional<double> &ms : times)
        sum += ms.value_or(0.0);
    cost.gpuMs = sum;
    cost.cpuMs = 1.0;
    return cost;
}

PassNames passNames(std::vector<std::string> names)
{
    return std::make_shared<const std::vector<std::string>>(std::move(names));
}

// A German locale for Qt and for the C++ streams, as a user's system might have, while it lives.
class GermanLocale
{
public:
    GermanLocale()
        : _streams(std::locale::global(std::locale(std::locale::classic(), new Comma)))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        QLocale::setDefault(QLocale::c());
        std::locale::global(_streams);
    }

private:
    struct Comma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale _streams;
};

// The chart's mapping as the header describes it: seconds from the first frame's time to
// the end of the last across chartArea(), milliseconds from 0 up to scaleTopMs().
struct ChartGeometry
{
    QRect area;
    double start;
    double end;
    double topMs;

    int column(double seconds) const
    {
        return area.left() + int(std::floor((seconds - start) / (end - start) * area.width()));
    }
    int frameColumn(int frame) const { return column((frame + 0.5) * FrameSeconds); }
    int row(double ms) const { return area.top() + int(std::lround(area.height() * (1.0 - ms / topMs))); }
};

} // namespace

TEST(ProfileReportCsvTest, HeaderAndLines)
{
    EXPECT_EQ(ProfileReport::csvHeader(), "frame,time,precalc_ms,3d_ms,post_ms,gpu_ms,cpu_ms");

    FrameCost loaded = gpuFrame(117, 4.2104, 1.3, 12.3456);
    loaded.cpuMs = 2.1;
    FrameCost zeroPrecalc = gpuFrame(118, 4.2104, 1.3, 0.0);
    zeroPrecalc.cpuMs = 2.0;
    struct Case
    {
        FrameCost cost;
        const char *line;
    };
    const Case cases[] = {
        {loaded, "117,1.950000,12.346,4.210,1.300,17.856,2.100"},
        // A precalculation that ran and took no time is not one that did not run.
        {zeroPrecalc, "118,1.966667,0.000,4.210,1.300,5.510,2.000"},
        {gpuFrame(119, 4.0, 1.25), "119,1.983333,,4.000,1.250,5.250,30.000"},
        // No timer queries: only the CPU's time.
        {cpuFrame(5, 3.25), "5,0.083333,,,,,3.250"},
        {cpuFrame(123456, 1234.5678), "123456,2057.600000,,,,,1234.568"},
    };
    for (const bool german : {false, true}) {
        std::optional<GermanLocale> locale;
        if (german)
            locale.emplace();
        for (const Case &c : cases)
            EXPECT_EQ(ProfileReport::csvLine(c.cost), c.line) << (german ? "German locale" : "C locale");
    }
}

// A passes.ini production's passes have a column each, by name, in the order they run;
// the file written has them too, whatever names the fixed passes have.
TEST(ProfileReportCsvTest, PassesOfTheirOwnHaveAColumnEachByName)
{
    const PassNames names = passNames({"seed", "scene", "blur-x", "image"});
    EXPECT_EQ(ProfileReport::csvHeader(*names), "frame,time,seed_ms,scene_ms,blur-x_ms,image_ms,gpu_ms,cpu_ms");
    EXPECT_EQ(ProfileReport::csvHeader(*passNames({"post"})), "frame,time,post_ms,gpu_ms,cpu_ms");
    EXPECT_EQ(ProfileReport::csvLine(namedFrame(0, names, {0.5, 2.0, 1.25, 0.125})),
              "0,0.000000,0.500,2.000,1.250,0.125,3.875,1.000");
    EXPECT_EQ(ProfileReport::csvLine(namedFrame(1, names, {std::nullopt, 2.0, 1.0, 0.0})),
              "1,0.016667,,2.000,1.000,0.000,3.000,1.000");

    ProfileReport report(Steady);
    EXPECT_EQ(*report.passNames(), *fixedPassNames()) << "no frames yet";
    report.add(namedFrame(0, names, {0.5, 2.0, 1.25, 0.125}));
    report.add(namedFrame(1, names, {std::nullopt, 2.0, 1.0, 0.0}));
    QTemporaryDir folder;
    const std::filesystem::path csv = std::filesystem::path(folder.path().toStdString()) / "named.csv";
    report.write(csv);
    std::ifstream file(csv);
    std::string header, first, second;
    std::getline(file, header);
    std::getline(file, first);
    std::getline(file, second);
    EXPECT_EQ(header, "frame,time,seed_ms,scene_ms,blur-x_ms,image_ms,gpu_ms,cpu_ms");
    EXPECT_EQ(first, "0,0.000000,0.500,2.000,1.250,0.125,3.875,1.000");
    EXPECT_EQ(second, "1,0.016667,,2.000,1.000,0.000,3.000,1.000");
}

// Three sections: the run starts in the middle of the first; the second has an even count
// with two halves, so its nearest-rank median is the lower middle time, and two frames tied
// for the worst. Every frame's CPU time is over the budget, and none counts: each was
// timed on the GPU.
TEST(ProfileReportSummaryTest, SectionsOfFourBarsAndTheWholeRange)
{
    ProfileReport report(Steady);
    for (int frame = 300; frame < 480; ++frame)
        report.add(gpuFrame(frame, frame == 400 ? 7.5 : frame == 410 || frame == 420 ? 6.0 : 4.0, 0.0));
    for (int frame = 480; frame < 960; ++frame)
        report.add(gpuFrame(frame, frame == 701 || frame == 801 ? 20.0 : frame % 2 == 0 ? 3.0 : 5.0, 0.0));
    for (int frame = 960; frame < 1260; ++frame)
        report.add(gpuFrame(frame, 1.5, 0.5));

    const QStringList expected = {
        "bars 2-3: 180 frames, median 4.00 ms, p99 6.00 ms, worst 7.50 ms at frame 400 (6.667 s), 0 over budget",
        "bars 4-7: 480 frames, median 3.00 ms, p99 5.00 ms, worst 20.00 ms at frame 701 (11.683 s), 2 over budget",
        "bars 8-10: 300 frames, median 2.00 ms, p99 2.00 ms, worst 2.00 ms at frame 960 (16.000 s), 0 over budget",
        "frames 300-1259 (bars 2-10): 960 frames, median 3.00 ms, p99 5.00 ms, worst 20.00 ms at frame 701 "
        "(11.683 s), 2 over the 16.67 ms budget",
    };
    EXPECT_EQ(report.summary(), expected);

    const GermanLocale german;
    EXPECT_EQ(report.summary(), expected);
}

TEST(ProfileReportSummaryTest, EdgesOfSections)
{
    struct Case
    {
        const char *name;
        Tempo tempo;
        std::vector<FrameCost> costs;
        QStringList expected;
    };
    const Case cases[] = {
        {"no frames", Steady, {}, {}},
        {"one frame, CPU time only",
         Steady,
         {cpuFrame(10, 20.0)},
         {"bars 0-0: 1 frame, median 20.00 ms, p99 20.00 ms, worst 20.00 ms at frame 10 (0.167 s), 1 over budget",
          "frames 10-10 (bars 0-0): 1 frame, median 20.00 ms, p99 20.00 ms, worst 20.00 ms at frame 10 (0.167 s), "
          "1 over the 16.67 ms budget"}},
        // The first frame takes exactly the budget, which is within it.
        {"a section without frames has no line",
         Steady,
         {cpuFrame(0, Timing.budgetMs()), cpuFrame(1000, 2.0)},
         {"bars 0-0: 1 frame, median 16.67 ms, p99 16.67 ms, worst 16.67 ms at frame 0 (0.000 s), 0 over budget",
          "bars 8-8: 1 frame, median 2.00 ms, p99 2.00 ms, worst 2.00 ms at frame 1000 (16.667 s), 0 over budget",
          "frames 0-1000 (bars 0-8): 2 frames, median 2.00 ms, p99 16.67 ms, worst 16.67 ms at frame 0 (0.000 s), "
          "0 over the 16.67 ms budget"}},
        // Frames 480 to 606 play bar 4 and part of bar 5: the section is named for those.
        {"a run that ends within a section",
         Steady,
         [] {
             std::vector<FrameCost> costs;
             for (int frame = 480; frame <= 606; ++frame)
                 costs.push_back(cpuFrame(frame, 1.0));
             return costs;
         }(),
         {"bars 4-5: 127 frames, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 480 (8.000 s), 0 over budget",
          "frames 480-606 (bars 4-5): 127 frames, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 480 (8.000 s), "
          "0 over the 16.67 ms budget"}},
        // Frame 9792 starts bar 68 (163.2 s at 100 bpm), though its time in seconds, a
        // double, gives 67.99999999999999 bars.
        {"a frame on a section's first instant",
         Tempo{100.0, 4, 8},
         {cpuFrame(9791, 1.0), cpuFrame(9792, 2.0)},
         {"bars 67-67: 1 frame, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 9791 (163.183 s), 0 over budget",
          "bars 68-68: 1 frame, median 2.00 ms, p99 2.00 ms, worst 2.00 ms at frame 9792 (163.200 s), 0 over budget",
          "frames 9791-9792 (bars 67-68): 2 frames, median 1.00 ms, p99 2.00 ms, worst 2.00 ms at frame 9792 "
          "(163.200 s), 0 over the 16.67 ms budget"}},
        // Three beats to the bar at 150 bpm: 1.2 s a bar, 4.8 s (frame 288) a section.
        {"bars of three beats",
         Tempo{150.0, 3, 8},
         {cpuFrame(287, 1.0), cpuFrame(288, 1.0)},
         {"bars 3-3: 1 frame, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 287 (4.783 s), 0 over budget",
          "bars 4-4: 1 frame, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 288 (4.800 s), 0 over budget",
          "frames 287-288 (bars 3-4): 2 frames, median 1.00 ms, p99 1.00 ms, worst 1.00 ms at frame 287 (4.783 s), "
          "0 over the 16.67 ms budget"}},
    };
    for (const Case &c : cases) {
        ProfileReport report(c.tempo);
        for (const FrameCost &cost : c.costs)
            report.add(cost);
        EXPECT_EQ(report.summary(), c.expected) << c.name;
    }
}

TEST(ProfileReportSummaryTest, BudgetOfTheCaller)
{
    ProfileReport report(Steady, 33.4);
    for (int frame = 0; frame < 10; ++frame)
        report.add(cpuFrame(frame, frame < 3 ? 40.0 : 20.0));
    const QStringList lines = report.summary();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(", 3 over budget")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(", 3 over the 33.40 ms budget")) << lines[1].toStdString();
}

TEST(ProfileReportPlotTest, ScaleTopIsARoundNumberReachingTheHighest)
{
    const std::pair<double, double> cases[] = {
        {Timing.budgetMs(), 20.0}, {20.0, 20.0}, {20.01, 25.0}, {101.0, 120.0}, {3.2, 3.5},
        // 0.14 / 0.02 is a hair above 7 in doubles.
        {0.14, 0.14},
        {0.0, 1.0},
    };
    for (const auto &[highest, top] : cases)
        EXPECT_NEAR(ProfileReport::scaleTopMs(highest), top, 1e-12) << highest;
}

TEST(ProfileReportPlotTest, SizeAndTheBudgetLine)
{
    struct Case
    {
        QSize size;
        double budgetMs;
        double worstMs;
        double topMs;
    };
    const Case cases[] = {
        {{1600, 600}, Timing.budgetMs(), 5.0, 20.0},
        {{800, 300}, Timing.budgetMs(), 37.0, 40.0},
        {{377, 190}, 1000.0 / 30.0, 12.0, 35.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        ProfileReport report(Steady, c.budgetMs);
        for (int frame = 0; frame < 240; ++frame)
            report.add(gpuFrame(frame, frame == 100 ? c.worstMs : 1.0, 0.0));
        const QImage image = c.size == QSize(1600, 600) ? report.plot() : report.plot(c.size);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_FALSE(image.hasAlphaChannel());

        const ChartGeometry chart{ProfileReport::chartArea(c.size), 0.0, 240 * FrameSeconds, c.topMs};
        const int expected = chart.row(c.budgetMs);
        for (const int x : {chart.area.left(), chart.area.center().x(), chart.area.right()}) {
            std::vector<int> rows;
            for (int y = chart.area.top(); y <= chart.area.bottom(); ++y)
                if (image.pixelColor(x, y) == ProfileReport::BudgetColour)
                    rows.push_back(y);
            ASSERT_FALSE(rows.empty()) << "x " << x;
            EXPECT_GE(rows.front(), expected - 2) << "x " << x;
            EXPECT_LE(rows.back(), expected + 1) << "x " << x;
            EXPECT_LE(rows.size(), 2u) << "x " << x;
        }
    }
    EXPECT_EQ(ProfileReport(Steady).plot({50, 40}).size(), QSize(50, 40)) << "too small for a chart";
}

// Two seconds: every frame's 3D and post passes, and the precalculation on the first alone.
TEST(ProfileReportPlotTest, PassesStackedInTheirColoursWhereTheirFramesAre)
{
    ProfileReport report(Steady);
    for (int frame = 0; frame < 120; ++frame)
        report.add(gpuFrame(frame, 4.0, 2.0, frame == 0 ? std::optional(10.0) : std::nullopt));
    const QImage image = report.plot();
    const ChartGeometry chart{ProfileReport::chartArea(image.size()), 0.0, 2.0, 20.0};
    const auto colourAt = [&](int frame, double ms) { return image.pixelColor(chart.frameColumn(frame), chart.row(ms)); };

    EXPECT_EQ(colourAt(0, 5.0), ProfileReport::PrecalcColour);
    EXPECT_EQ(colourAt(0, 12.0), ProfileReport::ThreeDColour);
    EXPECT_EQ(colourAt(0, 15.0), ProfileReport::PostColour);
    EXPECT_EQ(colourAt(0, 18.5), ProfileReport::BackgroundColour);
    for (const int frame : {1, 60, 119}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(colourAt(frame, 2.0), ProfileReport::ThreeDColour);
        EXPECT_EQ(colourAt(frame, 5.0), ProfileReport::PostColour);
        EXPECT_EQ(colourAt(frame, 8.0), ProfileReport::BackgroundColour);
    }
    // The precalculation's colour is nowhere in the chart but over frame 0.
    const int frameEnd = chart.column(FrameSeconds);
    for (int y = chart.area.top(); y <= chart.area.bottom(); ++y)
        for (int x = frameEnd + 1; x <= chart.area.right(); ++x)
            if (image.pixelColor(x, y) == ProfileReport::PrecalcColour)
                FAIL() << "precalculation at " << x << ", " << y;
}

// The fixed passes keep their colours; every further pass takes one of its own, unlike
// any other pass's and unlike the chart's other colours.
TEST(ProfileReportPlotTest, EachPassHasAColourOfItsOwn)
{
    EXPECT_EQ(ProfileReport::passColour(0), ProfileReport::PrecalcColour);
    EXPECT_EQ(ProfileReport::passColour(1), ProfileReport::ThreeDColour);
    EXPECT_EQ(ProfileReport::passColour(2), ProfileReport::PostColour);
    std::vector<QColor> seen{ProfileReport::BackgroundColour, ProfileReport::CpuColour, ProfileReport::BudgetColour};
    for (int pass = 0; pass < 24; ++pass) {
        const QColor colour = ProfileReport::passColour(pass);
        EXPECT_EQ(ProfileReport::passColour(pass), colour) << "the same every time";
        for (const QColor &other : seen)
            EXPECT_NE(colour, other) << "pass " << pass;
        seen.push_back(colour);
    }

    // Five passes of a passes.ini production stacked in their order, each in its colour.
    const PassNames names = passNames({"seed", "a", "b", "c", "image"});
    ProfileReport report(Steady);
    for (int frame = 0; frame < 60; ++frame)
        report.add(namedFrame(frame, names, {frame == 0 ? std::optional(2.0) : std::nullopt, 2.0, 3.0, 4.0, 5.0}));
    const QImage image = report.plot();
    const ChartGeometry chart{ProfileReport::chartArea(image.size()), 0.0, 1.0, 20.0};
    const auto colourAt = [&](int frame, double ms) { return image.pixelColor(chart.frameColumn(frame), chart.row(ms)); };
    struct Band
    {
        double ms;
        QColor colour;
    };
    const Band first[] = {{1.0, ProfileReport::passColour(0)}, {3.0, ProfileReport::passColour(1)},
                          {5.5, ProfileReport::passColour(2)}, {9.0, ProfileReport::passColour(3)},
                          {14.0, ProfileReport::passColour(4)}, {16.5, ProfileReport::BackgroundColour}};
    for (const Band &band : first)
        EXPECT_EQ(colourAt(0, band.ms), band.colour) << "frame 0 at " << band.ms << " ms";
    const Band later[] = {{1.0, ProfileReport::passColour(1)}, {3.5, ProfileReport::passColour(2)},
                          {7.0, ProfileReport::passColour(3)}, {12.0, ProfileReport::passColour(4)},
                          {14.5, ProfileReport::BackgroundColour}};
    for (const int frame : {1, 30, 59})
        for (const Band &band : later)
            EXPECT_EQ(colourAt(frame, band.ms), band.colour) << "frame " << frame << " at " << band.ms << " ms";
    // The legend, above the chart, has a swatch of every pass's colour.
    for (int pass = 0; pass < 5; ++pass) {
        bool found = false;
        for (int y = 0; y < chart.area.top() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y) == ProfileReport::passColour(pass);
        EXPECT_TRUE(found) << "no swatch for pass " << pass;
    }
}

// A hundred seconds on 800 pixels: some eight frames a column, one of them a spike.
TEST(ProfileReportPlotTest, ColumnsShowTheirWorstFrame)
{
    ProfileReport report(Steady);
    for (int frame = 0; frame < 6000; ++frame)
        report.add(gpuFrame(frame, frame == 3001 ? 15.0 : 2.0, 0.5));
    const QImage image = report.plot({800, 400});
    const ChartGeometry chart{ProfileReport::chartArea(image.size()), 0.0, 100.0, 20.0};
    EXPECT_EQ(image.pixelColor(chart.frameColumn(3001), chart.row(12.0)), ProfileReport::ThreeDColour);
    EXPECT_EQ(image.pixelColor(chart.frameColumn(3001), chart.row(15.2)), ProfileReport::PostColour);
    EXPECT_EQ(image.pixelColor(chart.frameColumn(2500), chart.row(12.0)), ProfileReport::BackgroundColour);
}

// No timer queries: the CPU's time is one line, and no pass is drawn.
TEST(ProfileReportPlotTest, CpuTimeAloneIsALine)
{
    ProfileReport report(Steady);
    for (int frame = 60; frame < 180; ++frame)
        report.add(cpuFrame(frame, frame < 120 ? 5.0 : 12.0));
    const QImage image = report.plot();
    const ChartGeometry chart{ProfileReport::chartArea(image.size()), 1.0, 3.0, 20.0};
    for (const auto &[frame, ms] : {std::pair{70, 5.0}, std::pair{150, 12.0}}) {
        SCOPED_TRACE(frame);
        const int x = chart.frameColumn(frame);
        bool found = false;
        for (int y = chart.row(ms) - 2; y <= chart.row(ms) + 2; ++y)
            found = found || image.pixelColor(x, y) == ProfileReport::CpuColour;
        EXPECT_TRUE(found);
        EXPECT_NE(image.pixelColor(x, chart.row(ms) + 6), ProfileReport::CpuColour);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour == ProfileReport::PrecalcColour || colour == ProfileReport::ThreeDColour ||
                colour == ProfileReport::PostColour)
                FAIL() << "a pass at " << x << ", " << y;
        }
}

// Ten seconds at 2 s a bar: in a row above the frames, the chart is blank but for the bars' lines.
TEST(ProfileReportPlotTest, LinesAtTheBars)
{
    ProfileReport report(Steady);
    for (int frame = 30; frame < 630; ++frame)
        report.add(gpuFrame(frame, 2.0, 1.0));
    const QImage image = report.plot();
    const ChartGeometry chart{ProfileReport::chartArea(image.size()), 0.5, 10.5, 20.0};
    const int y = chart.row(18.5);
    std::vector<int> lines;
    for (int x = chart.area.left(); x <= chart.area.right(); ++x)
        if (image.pixelColor(x, y) != ProfileReport::BackgroundColour)
            lines.push_back(x);
    std::vector<int> bars;
    for (const double seconds : {2.0, 4.0, 6.0, 8.0, 10.0})
        bars.push_back(chart.column(seconds));
    ASSERT_EQ(lines.size(), bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_NEAR(lines[i], bars[i], 1) << "bar " << i + 1;
}

TEST(ProfileReportWriteTest, PlotPathBesideTheTable)
{
    const std::pair<const char *, const char *> cases[] = {
        {"run.csv", "run.png"},
        {"/tmp/a.b/run.1.CSV", "/tmp/a.b/run.1.png"},
        {"run", "run.png"},
        {"run.txt", "run.txt.png"},
    };
    for (const auto &[csv, png] : cases)
        EXPECT_EQ(ProfileReport::plotPath(csv), png) << csv;
}

TEST(ProfileReportWriteTest, WritesTheTableAndThePlot)
{
    QTemporaryDir folder;
    const std::filesystem::path csv = std::filesystem::path(folder.path().toStdString()) / "profile.csv";
    ProfileReport report(Steady);
    report.add(gpuFrame(7, 4.0, 1.0, 3.0));
    report.add(cpuFrame(8, 2.5));
    report.write(csv);

    QFile table(QString::fromStdString(csv.string()));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll().toStdString(), "frame,time,precalc_ms,3d_ms,post_ms,gpu_ms,cpu_ms\n"
                                             "7,0.116667,3.000,4.000,1.000,8.000,30.000\n"
                                             "8,0.133333,,,,,2.500\n");
    const QImage plot(QString::fromStdString((csv.parent_path() / "profile.png").string()));
    EXPECT_EQ(plot.size(), QSize(1600, 600));
}

TEST(ProfileReportWriteTest, RefusesWhatCannotBeWrittenNamingTheFile)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::ofstream(root / "plain") << "a file, not a folder\n";
    std::filesystem::create_directory(root / "taken.png");
    struct Case
    {
        std::filesystem::path csv;
        std::filesystem::path named;
    };
    const Case cases[] = {
        {root / "missing" / "profile.csv", root / "missing" / "profile.csv"},
        {root / "plain" / "profile.csv", root / "plain" / "profile.csv"},
        {root, root},
        // The plot cannot be written: the table is not written either.
        {root / "taken.csv", root / "taken.png"},
    };
    ProfileReport report(Steady);
    report.add(cpuFrame(0, 1.0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.csv.string());
        try {
            report.write(c.csv);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            const std::string start = c.named.string() + ": cannot write the file: ";
            EXPECT_EQ(message.rfind(start, 0), 0u) << message;
            EXPECT_GT(message.size(), start.size()) << "no reason given";
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "taken.csv"));
}
