#pragma once

#include "music/tempo.h"
#include "render/framecost.h"
#include "render/frametiming.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

// What a profiling run found, told three ways: a CSV table of every frame's costs, a few
// lines for standard output that sum them up by sections of four bars of the music, and a
// chart of the run. It is handed the frames' costs as they are measured and knows nothing
// of how; it draws on a QImage and writes files, and needs no OpenGL.
//
// The summary has a line for each section of four bars that holds frames (section k covers
// bars 4k to 4k + 3, counted from 0 as the timeline counts them) and a last line for the
// whole range, all in one form:
//   bars 4-7: 480 frames, median 3.00 ms, p99 5.00 ms, worst 20.00 ms at frame 701 (11.683 s), 2 over budget
//   bars 8-10: 300 frames, median 2.00 ms, ...
//   frames 300-1259 (bars 2-10): 960 frames, median 3.00 ms, ..., 2 over the 16.67 ms budget
// Each line's bars are those its frames touch, from the first frame's bar to the last's: a
// run that starts or ends within a section names only the bars of it that it played. A frame's time is FrameCost::frameMs();
// it is over the budget when longer than it. The median and the 99th percentile are
// nearest-rank: with the n times sorted, the p-th percentile is the one at rank
// ceil(p / 100 * n), counted from 1, so the median of an even count is the lower middle
// one and every figure is the time of a frame that was measured. The worst frame is the
// first of the longest.
//
// The chart is white. Its x axis runs over the music's seconds from the first frame's time
// to the end of the last frame (1/60 s after its time), with a faint line at every bar, a
// stronger one with the bar's number above it at every fourth, and labelled ticks at the
// seconds. Its y axis runs from 0 ms to scaleTopMs() of the worst frame and the budget,
// whose line is drawn in red across it. Each frame stacks its passes' GPU times from the
// bottom in the order they run (precalculation, 3D, post; or the passes of passes.ini),
// each pass in its own colour (passColour()) that the legend names; a run without GPU
// times draws the CPU frame time as one line instead, and the legend says so. Where
// frames are more than columns, a column shows its worst frame, so no peak is lost.
//
// The table and the chart have the passes of the frames' load (FrameCost::passNames), all
// of which come from one load; the CSV has a column for each, "<name>_ms", in the order
// they run. A pass's name holds no comma, quote or line end (PassList), so no field is
// quoted.
//
// Text needs a QGuiApplication (QFont's font database aborts the program without one): a
// program with only a QCoreApplication gets the chart without its labels and legend text.
// A QGuiApplication on the "offscreen" platform draws them with no display.
class ProfileReport
{
public:
    static const QColor BackgroundColour;
    static const QColor PrecalcColour;
    static const QColor ThreeDColour;
    static const QColor PostColour;
    // The colour of the pass at index in the order the passes run: the fixed passes keep
    // theirs (precalculation, 3D, post), and further passes take distinct colours from a
    // fixed palette, then from hues spread around the colour wheel.
    static QColor passColour(int index);
    // The CPU frame time's line, drawn when no pass was timed on the GPU.
    static const QColor CpuColour;
    static const QColor BudgetColour;

    explicit ProfileReport(Tempo tempo, double budgetMs = FrameTiming().budgetMs());

    // Frames come in increasing frame order, from any first frame, all with the passes of
    // one load.
    void add(const FrameCost &cost);
    bool isEmpty() const { return _costs.empty(); }
    // The passes of the frames added; the fixed passes before any.
    const PassNames &passNames() const;

    // "frame,time,<name>_ms for each pass,gpu_ms,cpu_ms"; for the fixed passes
    // "frame,time,precalc_ms,3d_ms,post_ms,gpu_ms,cpu_ms".
    static QString csvHeader(const std::vector<std::string> &passNames = *fixedPassNames());
    // The frame, its time in seconds with 6 decimals and its milliseconds with 3 (each
    // pass's, the GPU's, the CPU's), a time not measured as an empty field; in the C
    // locale's notation whatever the locale. No line end.
    static QString csvLine(const FrameCost &cost);

    // Empty when there are no frames.
    QStringList summary() const;

    QImage plot(QSize size = {1600, 600}) const;
    // Where plot() draws the frames within an image of size: the rest holds the axes'
    // labels and the legend.
    static QRect chartArea(QSize size);
    // The y axis's top: the least multiple of a step that reaches highestMs, the step
    // being the least of 1, 2 or 5 times a power of ten that needs no more than 8 of them.
    static double scaleTopMs(double highestMs);

    // Writes the CSV table (the header and a line for each frame) to csv and the chart
    // beside it, at plotPath(csv), each whole or not at all. Throws std::runtime_error
    // naming the file and the reason when either cannot be written.
    void write(const std::filesystem::path &csv) const;
    // FILE.csv's chart is FILE.png; another name gets ".png" added.
    static std::filesystem::path plotPath(const std::filesystem::path &csv);

private:
    int _barAt(double seconds) const;

    Tempo _tempo;
    double _budgetMs;
    std::vector<FrameCost> _costs;
};
