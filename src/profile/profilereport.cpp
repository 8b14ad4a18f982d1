#include "profile/profilereport.h"

#include "common/numbertext.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

const QColor ProfileReport::BackgroundColour(0xff, 0xff, 0xff);
const QColor ProfileReport::PrecalcColour(0x94, 0x67, 0xbd);
const QColor ProfileReport::ThreeDColour(0x1f, 0x77, 0xb4);
const QColor ProfileReport::PostColour(0xff, 0x7f, 0x0e);
const QColor ProfileReport::CpuColour(0x2c, 0xa0, 0x2c);
const QColor ProfileReport::BudgetColour(0xd6, 0x27, 0x28);

namespace {

// Room around the chart: the y axis's labels on the left, the legend and the bars' numbers
// above, the seconds below.
constexpr int LeftMargin = 64;
constexpr int RightMargin = 24;
constexpr int TopMargin = 52;
constexpr int BottomMargin = 44;
// The limit scaleFor() keeps to; its search for a step also starts from this number.
constexpr int MostSteps = 8;

const QColor GridColour(0xeb, 0xeb, 0xeb);
const QColor NumberedBarColour(0xc8, 0xc8, 0xc8);
const QColor AxisColour(0x40, 0x40, 0x40);
const QColor TextColour(0x20, 0x20, 0x20);

// A number in fixed notation with decimals digits after the dot, whatever the locale.
QString fixed(double value, int decimals)
{
    return QString::fromStdString(fixedDecimals(value, decimals));
}

// Rounds down where C++ division rounds towards zero, for a divisor above 0. Bar -1 by 4 gives
// -((1 + 3) / 4) = -1, so the bars -4 to -1 make a section of their own instead of joining section
// 0.
int floorDivide(int value, int divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The p-th percentile by nearest rank: the time at rank ceil(p / 100 * n) of the n sorted
// times, counted from 1.
double percentile(const std::vector<double> &sorted, int p)
{
    // Adding 99 before the division rounds up without floating point: for p = 99 and 480 times,
    // (47520 + 99) / 100 = 476, which is 475.2 rounded up.
    const std::size_t rank = (std::size_t(p) * sorted.size() + 99) / 100;
    // The rank counts from 1 and the index from 0; a rank of 0, from p = 0, is raised to 1. The
    // list must not be empty.
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// "480 frames, median 3.00 ms, p99 5.00 ms, worst 20.00 ms at frame 701 (11.683 s), 2 over":
// the caller says over what.
QString figures(std::span<const FrameCost> costs, double budgetMs)
{
    std::vector<double> times;
    times.reserve(costs.size());
    // Needs at least one frame, as front() has no check. summary() ensures it: it returns early
    // without frames, and each section it passes holds the frame it began with.
    const FrameCost *worst = &costs.front();
    int over = 0;
    for (const FrameCost &cost : costs) {
        times.push_back(cost.frameMs());
        // A strict comparison, so that among equally long frames the earliest stays.
        if (cost.frameMs() > worst->frameMs())
            worst = &cost;
        if (cost.frameMs() > budgetMs)
            ++over;
    }
    std::sort(times.begin(), times.end());
    return QString("%1 %2, median %3 ms, p99 %4 ms, worst %5 ms at frame %6 (%7 s), %8 over")
        .arg(QString::number(costs.size()), costs.size() == 1 ? "frame" : "frames",
             fixed(percentile(times, 50), 2), fixed(percentile(times, 99), 2), fixed(worst->frameMs(), 2),
             QString::number(worst->frame), fixed(worst->time, 3), QString::number(over));
}

// The step of the y axis and its top, a whole number of steps.
struct Scale
{
    // These defaults are the axis for a highest value that is not positive: one step of 1 ms.
    double step = 1.0;
    double top = 1.0;
};

// Tries the steps 1, 2, 5, 10, 20 and so on, scaled by a power of ten, and takes the first that
// needs no more than MostSteps. For 20 ms the power is 1: step 1 needs 20 steps, step 2 needs 10,
// step 5 needs 4, so the top is 20.
Scale scaleFor(double highestMs)
{
    // The negated test catches NaN as well as zero and negative values, for which the logarithm
    // below has no finite result.
    if (!(highestMs > 0.0))
        return {};
    // The quotient of a round highest by its step may land a hair above the whole number.
    const auto steps = [highestMs](double step) { return std::max(1.0, std::ceil(highestMs / step - 1e-9)); };
    // The largest power of ten not above an eighth of highestMs. A smaller step would need more
    // than 8 steps, so the search can start here and still find the least one.
    double power = std::pow(10.0, std::floor(std::log10(highestMs / MostSteps)));
    for (;; power *= 10.0) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            if (steps(step) <= MostSteps)
                return {step, steps(step) * step};
        }
    }
}

// The chart's frame of reference: seconds across its area, milliseconds up.
struct Chart
{
    // The range of 0 to 1 s stands when there are no frames; end must differ from start, since x()
    // divides by their difference.
    QRect area;
    double start = 0.0;
    double end = 1.0;
    Scale scale;

    double x(double seconds) const { return area.left() + (seconds - start) / (end - start) * area.width(); }
    // The row just above a bar of ms standing on the x axis: a bar of ms fills the rows
    // [row(ms), row(0)).
    int row(double ms) const
    {
        // Rows count downwards, so more milliseconds give a smaller row, held at the area's top.
        // With the top at row 52, a height of 504 and a scale to 20 ms, row(5) is 52 + 378 = 430
        // and row(0) is 556, one below the area's last row: the bar fills 126 rows.
        return std::max(area.top(), area.top() + int(std::lround(area.height() * (1.0 - ms / scale.top))));
    }
};

// A pass without a time counts as 0, as it does where plot() stacks the passes, so this sum is the
// height of the drawn column.
double stackMs(const FrameCost &cost)
{
    double sum = 0.0;
    for (const std::optional<double> &ms : cost.passMs)
        sum += ms.value_or(0.0);
    return sum;
}

// Distinct from the fixed passes' colours and from the CPU's line and the budget's.
const QColor PassPalette[] = {{0x8c, 0x56, 0x4b}, {0xe3, 0x77, 0xc2}, {0x7f, 0x7f, 0x7f},
                              {0xbc, 0xbd, 0x22}, {0x17, 0xbe, 0xcf}, {0x39, 0x3b, 0x79}};

// What the legend calls a pass: the fixed passes by their long names.
QString legendName(const std::vector<std::string> &names, std::size_t pass)
{
    // In the order of fixedPassNames(), since pass indexes both lists. They apply only when the
    // whole list of names is equal; otherwise each pass is shown under its own name.
    static const char *const fixedNames[] = {"precalculation", "3D", "post"};
    if (names == *fixedPassNames())
        return QString("%1 (GPU)").arg(fixedNames[pass]);
    return QString("%1 (GPU)").arg(QString::fromStdString(names[pass]));
}

} // namespace

ProfileReport::ProfileReport(Tempo tempo, double budgetMs)
    : _tempo(tempo)
    , _budgetMs(budgetMs)
{
    assert(tempo.isValid());
    // A positive budget also gives plot() a positive highest value to scale by when there are no
    // frames.
    assert(budgetMs > 0.0);
}

// With six palette colours, indexes 3 to 8 come from the palette and the hues start at 9: index 9
// has hue 0, 10 has 138, 11 has 275 and 12 has 413 - 360 = 53.
QColor ProfileReport::passColour(int index)
{
    assert(index >= 0);
    const QColor fixedColours[] = {PrecalcColour, ThreeDColour, PostColour};
    if (index < 3)
        return fixedColours[index];
    const int palette = int(std::size(PassPalette));
    if (index - 3 < palette)
        return PassPalette[index - 3];
    // The golden angle keeps each new hue far from those before it.
    return QColor::fromHsv(int(std::lround((index - 3 - palette) * 137.508)) % 360, 170, 190);
}

void ProfileReport::add(const FrameCost &cost)
{
    // summary() takes a section's frames as one unbroken stretch, and plot() takes the first and
    // last frames as the ends of its x axis; both rest on this order.
    assert(_costs.empty() || cost.frame > _costs.back().frame);
    // plot() picks a pass's colour by its position in passMs, so there must be one entry for each
    // name, timed or not.
    assert(cost.passNames && cost.passMs.size() == cost.passNames->size());
    // Compares the names themselves, not the pointers. The first frame's list then stands for all
    // the frames in the header and the legend.
    assert(_costs.empty() || *cost.passNames == *_costs.front().passNames);
    _costs.push_back(cost);
}

// Once there are frames the reference points into _costs, which a later add() may move in memory;
// copy the value to keep it longer.
const PassNames &ProfileReport::passNames() const
{
    return _costs.empty() ? fixedPassNames() : _costs.front().passNames;
}

// The columns must stay in the order in which csvLine() writes the fields.
QString ProfileReport::csvHeader(const std::vector<std::string> &passNames)
{
    QString header = QStringLiteral("frame,time,");
    for (const std::string &name : passNames)
        header += QString::fromStdString(name) + QStringLiteral("_ms,");
    return header + QStringLiteral("gpu_ms,cpu_ms");
}

// Frame 300 with passes of 1.5 ms, none and 0.25 ms, 1.75 ms on the GPU and 2 ms on the CPU gives
// "300,5.000000,1.500,,0.250,1.750,2.000". The empty field keeps a pass without a time apart from
// one that took 0.000 ms.
QString ProfileReport::csvLine(const FrameCost &cost)
{
    const auto ms = [](const std::optional<double> &value) { return value ? fixed(*value, 3) : QString(); };
    QString line = QString::number(cost.frame) + ',' + fixed(cost.time, 6) + ',';
    for (const std::optional<double> &pass : cost.passMs)
        line += ms(pass) + ',';
    return line + ms(cost.gpuMs) + ',' + fixed(cost.cpuMs, 3);
}

// Counts bars from 0 at the music's start. At 120 beats a minute and 4 beats a bar, 11.683 s gives
// 11.683 * 120 / 240 = 5.84, so bar 5; a negative time gives a negative bar.
int ProfileReport::_barAt(double seconds) const
{
    // A frame on a bar's first instant belongs to that bar, though its time, rounded to a
    // double, may give a quotient a hair below the whole number. A frame truly before the
    // bar is at least a fraction of a frame away, far more than the margin.
    return int(std::floor(seconds * _tempo.beatsPerMinute / (60.0 * _tempo.beatsPerBar) + 1e-9));
}

QStringList ProfileReport::summary() const
{
    QStringList lines;
    if (_costs.empty())
        return lines;
    const std::span<const FrameCost> costs(_costs);
    const auto sectionOf = [this](const FrameCost &cost) { return floorDivide(_barAt(cost.time), 4); };
    for (std::size_t first = 0; first < costs.size();) {
        const int section = sectionOf(costs[first]);
        std::size_t end = first + 1;
        while (end < costs.size() && sectionOf(costs[end]) == section)
            ++end;
        // Named by the bars its frames span: a run may start or end within a section.
        lines << QString("bars %1-%2: %3 budget")
                     .arg(_barAt(costs[first].time))
                     .arg(_barAt(costs[end - 1].time))
                     .arg(figures(costs.subspan(first, end - first), _budgetMs));
        first = end;
    }
    lines << QString("frames %1-%2 (bars %3-%4): %5 the %6 ms budget")
                 .arg(QString::number(costs.front().frame), QString::number(costs.back().frame),
                      QString::number(_barAt(costs.front().time)), QString::number(_barAt(costs.back().time)),
                      figures(costs, _budgetMs), fixed(_budgetMs, 2));
    return lines;
}

// An image of 1600 by 600 leaves an area of 1512 by 504. A size smaller than the margins gives a
// width or height below 1, which plot() checks for.
QRect ProfileReport::chartArea(QSize size)
{
    return QRect(LeftMargin, TopMargin, size.width() - LeftMargin - RightMargin,
                 size.height() - TopMargin - BottomMargin);
}

double ProfileReport::scaleTopMs(double highestMs)
{
    return scaleFor(highestMs).top;
}

// Settles the scales and the frame each column shows, then paints from back to front: bar lines,
// milliseconds' grid, frames, budget, axes, legend. What is painted later covers what lies under
// it, so the order matters.
QImage ProfileReport::plot(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    // An empty size, or one too large to allocate, gives a null image that cannot be painted on.
    if (image.isNull())
        return image;
    image.fill(BackgroundColour);
    Chart chart;
    chart.area = chartArea(size);
    // With no room for a chart the image stays plain. Past this point there is at least one
    // column, which the clamps to columns - 1 need.
    if (chart.area.width() < 1 || chart.area.height() < 1)
        return image;
    const QRect &area = chart.area;
    const int columns = area.width();

    // One frame with a GPU time is enough to draw the whole run as stacks.
    const bool timedOnGpu =
        std::any_of(_costs.begin(), _costs.end(), [](const FrameCost &cost) { return cost.gpuMs.has_value(); });
    // What a frame's column shows: its passes' stack, or its CPU time.
    const auto shownMs = [timedOnGpu](const FrameCost &cost) { return timedOnGpu ? stackMs(cost) : cost.cpuMs; };
    const double frameSeconds = FrameTiming().frameSeconds();
    // Starting from the budget keeps its line inside the chart when all frames are faster.
    double highest = _budgetMs;
    for (const FrameCost &cost : _costs)
        highest = std::max({highest, cost.frameMs(), shownMs(cost)});
    if (!_costs.empty()) {
        chart.start = _costs.front().time;
        // The last frame's own length is added, so even a single frame gives the x axis a width
        // above zero.
        chart.end = _costs.back().time + frameSeconds;
    }
    chart.scale = scaleFor(highest);

    // Each column shows the worst of the frames it covers; a frame wider than a column
    // covers several.
    std::vector<int> shown(std::size_t(columns), -1);
    for (std::size_t i = 0; i < _costs.size(); ++i) {
        const double from = chart.x(_costs[i].time) - area.left();
        const double to = chart.x(_costs[i].time + frameSeconds) - area.left();
        // Takes in every column the frame touches, even in part. With 3000 frames on 1512 columns
        // a frame is 0.504 wide: the second spans 0.504 to 1.008 and so competes for columns 0 and
        // 1. The clamps absorb rounding at the right edge and leave each frame at least one
        // column.
        const int first = std::clamp(int(std::floor(from)), 0, columns - 1);
        const int last = std::clamp(int(std::ceil(to)) - 1, first, columns - 1);
        for (int column = first; column <= last; ++column) {
            int &index = shown[std::size_t(column)];
            if (index < 0 || shownMs(_costs[std::size_t(index)]) < shownMs(_costs[i]))
                index = int(i);
        }
    }

    QPainter painter(&image);
    // Fonts come from the platform's font database, which only a QGuiApplication opens.
    const bool withText = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    std::optional<QFontMetrics> metrics;
    if (withText) {
        QFont font = painter.font();
        // A size in pixels, not points, so the text fits the boxes 18 pixels high whatever the
        // platform's resolution.
        font.setPixelSize(12);
        painter.setFont(font);
        metrics.emplace(font);
    }
    // Call it only when withText holds: without text metrics is empty.
    const auto textWidth = [&metrics](const QString &text) { return metrics->horizontalAdvance(text); };

    // The bars, under everything else; lines closer than a few pixels only every fourth.
    const double secondsPerBar = _tempo.secondsPerBar();
    // With bars of 2 s and 1512 columns, every bar keeps its line up to a run of 1008 s.
    const bool everyBar = area.width() / (chart.end - chart.start) * secondsPerBar >= 3.0;
    // Low enough that the first label always has room, and adding the gap of 8 cannot overflow.
    int labelEnd = std::numeric_limits<int>::min();
    for (int bar = _barAt(chart.start); bar * secondsPerBar <= chart.end; ++bar) {
        const double seconds = bar * secondsPerBar;
        const bool numbered = floorDivide(bar, 4) * 4 == bar;
        // The first bar of the loop holds the start and often begins before it, which would put
        // its line left of the area.
        if (seconds < chart.start || (!numbered && !everyBar))
            continue;
        // A bar that begins at the chart's very end would fall one column past the area, so it is
        // drawn in the last one.
        const int x = std::min(int(std::floor(chart.x(seconds))), area.right());
        painter.fillRect(QRect(x, area.top(), 1, area.height()), numbered ? NumberedBarColour : GridColour);
        if (numbered && withText) {
            const QString label = QString("bar %1").arg(bar);
            const int width = textWidth(label);
            // A number needs 8 free pixels after the one before it and must end within the image;
            // otherwise the line stands without it.
            if (x + 3 >= labelEnd + 8 && x + 3 + width <= size.width()) {
                painter.setPen(TextColour);
                painter.drawText(QRect(x + 3, area.top() - 20, width, 18), Qt::AlignLeft | Qt::AlignBottom, label);
                labelEnd = x + 3 + width;
            }
        }
    }

    // The milliseconds' grid and labels.
    const int steps = int(std::lround(chart.scale.top / chart.scale.step));
    // As many decimals as the step needs: a step of 0.5 gives 1, 0.02 gives 2, and 5 gives 0.
    const int decimals = std::max(0, -int(std::floor(std::log10(chart.scale.step))));
    for (int step = 0; step <= steps; ++step) {
        const double ms = step * chart.scale.step;
        // 0 ms maps to the row below the area, where the x axis goes; here it is moved up to the
        // last row, and gets a label but no grid line.
        const int row = std::min(chart.row(ms), area.bottom());
        if (step > 0)
            painter.fillRect(QRect(area.left(), row, area.width(), 1), GridColour);
        if (withText) {
            painter.setPen(TextColour);
            painter.drawText(QRect(0, row - 9, area.left() - 8, 18), Qt::AlignRight | Qt::AlignVCenter,
                             fixed(ms, decimals));
        }
    }
    if (withText)
        painter.drawText(QRect(0, area.top() - 32, area.left() - 8, 18), Qt::AlignRight | Qt::AlignBottom, "ms");

    // The frames.
    const std::vector<std::string> &names = *passNames();
    std::vector<QColor> colours;
    for (std::size_t pass = 0; pass < names.size(); ++pass)
        colours.push_back(passColour(int(pass)));
    if (timedOnGpu) {
        for (int column = 0; column < columns; ++column) {
            const int index = shown[std::size_t(column)];
            if (index < 0)
                continue;
            const FrameCost &cost = _costs[std::size_t(index)];
            double below = 0.0;
            for (std::size_t pass = 0; pass < cost.passMs.size(); ++pass) {
                // Rows are rounded from the running sums, not from each pass's height, so
                // neighbouring passes meet with no gap or overlap. At 25.2 rows a millisecond,
                // passes of 1 and 2 ms fill the rows 531 to 555 and 480 to 530.
                const double above = below + cost.passMs[pass].value_or(0.0);
                const int top = chart.row(above), bottom = chart.row(below);
                // A pass without a time, or too short to reach another row, leaves nothing to
                // fill.
                if (bottom > top)
                    painter.fillRect(QRect(area.left() + column, top, 1, bottom - top), colours[pass]);
                below = above;
            }
        }
    } else {
        painter.setPen(QPen(CpuColour, 2));
        QPolygon line;
        const auto drawLine = [&painter, &line] {
            // A polyline needs two points to show, so a lone column gets a second one a pixel to
            // its right.
            if (line.size() == 1)
                line << line.front() + QPoint(1, 0);
            painter.drawPolyline(line);
            line.clear();
        };
        for (int column = 0; column < columns; ++column) {
            const int index = shown[std::size_t(column)];
            if (index >= 0)
                line << QPoint(area.left() + column, chart.row(_costs[std::size_t(index)].cpuMs));
            else if (!line.isEmpty())
                drawLine();
        }
        // The last stretch usually runs to the right edge, where no empty column ends it.
        if (!line.isEmpty())
            drawLine();
    }

    // The budget over the frames, two rows thick.
    const int budgetRow = chart.row(_budgetMs);
    // A budget equal to the scale's top lies on the area's first row; the clamp keeps the line
    // from rising above it.
    painter.fillRect(QRect(area.left(), std::max(area.top(), budgetRow - 1), area.width(), 2), BudgetColour);
    if (withText) {
        const QString label = QString("budget %1 ms").arg(fixed(_budgetMs, 1));
        // Where the label would not fit between the line and the area's top, it goes under the
        // line.
        const bool below = budgetRow - 20 < area.top();
        painter.setPen(BudgetColour);
        painter.drawText(QRect(area.left(), below ? budgetRow + 2 : budgetRow - 20, area.width() - 4, 18),
                         Qt::AlignRight | (below ? Qt::AlignTop : Qt::AlignBottom), label);
    }

    // The axes, and the seconds below.
    painter.fillRect(QRect(area.left() - 1, area.top(), 1, area.height() + 1), AxisColour);
    // The axes lie just outside the area, so they hide no frame's column and no bar's lowest row.
    painter.fillRect(QRect(area.left() - 1, area.bottom() + 1, area.width() + 1, 1), AxisColour);
    const double pixelsPerSecond = area.width() / (chart.end - chart.start);
    const int widestLabel = withText ? textWidth(QString("%1 s").arg(int(chart.end))) : 0;
    int labelEvery = 1;
    // Takes the least interval that leaves 16 pixels beside the widest label. At 5.04 pixels a
    // second and a label of 40, 10 s gives 50.4 and is too narrow, 15 s gives 75.6 and fits. If
    // none fits, 3600 stays.
    for (const int seconds : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 3600}) {
        labelEvery = seconds;
        if (seconds * pixelsPerSecond >= widestLabel + 16)
            break;
    }
    for (int second = int(std::ceil(chart.start)); second <= chart.end; ++second) {
        // Counted from the music's start, not the chart's, so the labels are round numbers
        // whatever the first frame.
        const bool labelled = second % labelEvery == 0;
        if (!labelled && pixelsPerSecond < 4.0)
            continue;
        const int x = std::min(int(std::floor(chart.x(second))), area.right());
        painter.fillRect(QRect(x, area.bottom() + 2, 1, labelled ? 7 : 4), AxisColour);
        if (labelled && withText) {
            painter.setPen(TextColour);
            painter.drawText(QRect(x - 40, area.bottom() + 10, 80, 18), Qt::AlignHCenter | Qt::AlignTop,
                             QString("%1 s").arg(second));
        }
    }

    // The legend, above the chart.
    std::vector<std::pair<QString, QColor>> legend;
    if (timedOnGpu)
        for (std::size_t pass = 0; pass < names.size(); ++pass)
            legend.emplace_back(legendName(names, pass), colours[pass]);
    else
        legend = {{"CPU frame time (no GPU timer queries)", CpuColour}};
    legend.emplace_back("budget", BudgetColour);
    int x = area.left();
    for (const auto &[name, colour] : legend) {
        painter.fillRect(QRect(x, 10, 14, 10), colour);
        // The 14 pixels of the colour box and a gap of 6; without text the boxes still follow one
        // another in the same order.
        x += 20;
        if (withText) {
            painter.setPen(TextColour);
            painter.drawText(QRect(x, 6, textWidth(name) + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
            x += textWidth(name);
        }
        x += 18;
    }
    return image;
}

std::filesystem::path ProfileReport::plotPath(const std::filesystem::path &csv)
{
    std::filesystem::path png = csv;
    // "run.CSV" gives "run.png" and "run.txt" gives "run.txt.png", so the chart's path is never
    // that of the table.
    if (QString::fromStdString(csv.extension().string()).compare(".csv", Qt::CaseInsensitive) == 0)
        return png.replace_extension(".png");
    return png += ".png";
}

void ProfileReport::write(const std::filesystem::path &csv) const
{
    const std::filesystem::path png = plotPath(csv);
    const auto failure = [](const std::filesystem::path &file, const QString &reason) {
        return std::runtime_error(file.string() + ": cannot write the file: " + reason.toStdString());
    };
    // Both are opened before either is committed, so a folder that takes neither gets neither.
    QSaveFile table(QString::fromStdString(csv.string()));
    // QSaveFile writes to a temporary file and replaces the real one at commit(). An exception
    // before that discards the temporary file and leaves an existing file as it was.
    if (!table.open(QIODevice::WriteOnly))
        throw failure(csv, table.errorString());
    QSaveFile picture(QString::fromStdString(png.string()));
    if (!picture.open(QIODevice::WriteOnly))
        throw failure(png, picture.errorString());

    QByteArray text = csvHeader(*passNames()).toUtf8() + '\n';
    // About 64 bytes a line saves repeated growth; longer lines still fit, at the cost of another
    // allocation.
    text.reserve(text.size() + qsizetype(_costs.size()) * 64);
    for (const FrameCost &cost : _costs)
        text += csvLine(cost).toUtf8() + '\n';
    table.write(text);
    QImageWriter writer(&picture, "png");
    // The picture is encoded before the table is committed, so a failure here leaves both files
    // untouched.
    if (!writer.write(plot()))
        throw failure(png, writer.errorString());

    // QSaveFile remembers a failed write, so this test also covers the table.write() above.
    if (!table.commit())
        throw failure(csv, table.errorString());
    if (!picture.commit())
        throw failure(png, picture.errorString());
}
