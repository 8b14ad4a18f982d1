/*
 * Keeps the worst measured frame of each slot of the music and turns the slots into pixel columns
 * on demand. Frames enter through add, which needs setDuration to have made the slots first, and
 * which answers with the rectangle its caller has to repaint. paint and toolTip both go through
 * _columns, so the tooltip speaks of the very frame whose colour is drawn at that x. The axis is
 * passed in with each call, so a zoom or a resize needs nothing recomputed here.
 */
#include "debug/coststrip.h"

#include "debug/timeaxis.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// A slot that no frame has measured.
constexpr float NoFrame = -1.0f;
} // namespace

const QColor CostStrip::WithinBudget(60, 170, 80);
const QColor CostStrip::NearBudget(235, 160, 30);
const QColor CostStrip::OverBudget(225, 60, 50);

QColor CostStrip::colour(double ms)
{
    // Both limits are inclusive: were the budget 16 ms, 12 ms would still be within, 16 ms near
    // and 16.1 ms over.
    if (ms <= 0.75 * FrameBudgetMs)
        return WithinBudget;
    return ms <= FrameBudgetMs ? NearBudget : OverBudget;
}

QString CostStrip::passLabel(const std::vector<std::string> &names, std::size_t pass)
{
    // The whole list is compared, not just the one name, so a pass called "3d" in another list
    // keeps its own spelling. The index is not checked here; toolTip does that before calling.
    if (names == *fixedPassNames() && names[pass] == "3d")
        return QStringLiteral("3D");
    return QString::fromStdString(names[pass]);
}

void CostStrip::setDuration(double seconds)
{
    _duration = std::max(seconds, 0.0);
    // The last slot also holds a frame at the very end of the music.
    _slots.resize(std::size_t(std::ceil(_duration * SlotsPerSecond)));
}

QRect CostStrip::add(const FrameCost &cost, const TimeAxis &axis, int height)
{
    const double seconds = cost.time;
    const double ms = cost.frameMs();
    // The comparisons are negated so that a NaN time or cost is dropped too. The test for no slots
    // matters at a duration of zero, where time 0 is in range but size() - 1 below would wrap
    // around.
    if (!(seconds >= 0.0 && seconds <= _duration) || !(ms >= 0.0) || _slots.empty())
        return {};
    // A frame exactly at the end would index one past the last slot: at 60 slots a second, 2.0 s
    // of music has slots 0 to 119 and time 2.0 gives 120.
    const auto slot = std::min(std::size_t(seconds * SlotsPerSecond), _slots.size() - 1);
    Slot &worst = _slots[slot];
    const float frameMs = float(ms);
    if (frameMs <= worst.ms)
        return {};
    // Decided before worst.ms is overwritten. An unmeasured slot needs its own test, because its
    // -1 would count as within the budget and a first cheap frame would never be painted.
    const bool recoloured = worst.ms == NoFrame || colour(worst.ms) != colour(frameMs);
    worst.ms = frameMs;
    // Forgets the pass of the frame just beaten, so that a frame with no timed pass does not
    // inherit it. Of equally costly passes the first stays.
    worst.pass = -1;
    worst.passMs = 0.0f;
    for (std::size_t pass = 0; pass < cost.passMs.size(); ++pass)
        if (cost.passMs[pass] && (worst.pass < 0 || float(*cost.passMs[pass]) > worst.passMs)) {
            worst.pass = int(pass);
            worst.passMs = float(*cost.passMs[pass]);
        }
    if (worst.names != cost.passNames)
        worst.names = cost.passNames;
    // Up to 60 frames a second come here: only the strip under a slot whose colour changed
    // is painted again.
    if (!recoloured)
        return {};
    const double w = axis.width();
    // Clamping keeps the later conversions to int in range when the slot lies far outside a zoomed
    // view; both edges then meet at -1 or at w and nothing is repainted.
    const double left = std::clamp(std::floor(axis.xOf(slot / SlotsPerSecond)) - 1.0, -1.0, w);
    const double right = std::clamp(std::ceil(axis.xOf((slot + 1) / SlotsPerSecond)) + 1.0, -1.0, w);
    if (!(right > left))
        return {};
    return QRect(int(left), height - Height, int(right - left) + 1, Height);
}

void CostStrip::clear()
{
    std::fill(_slots.begin(), _slots.end(), Slot());
}

QString CostStrip::toolTip(const TimeAxis &axis, int x) const
{
    const std::vector<int> columns = _columns(axis);
    if (x < 0 || x >= int(columns.size()) || columns[std::size_t(x)] < 0)
        return {};
    const Slot &slot = _slots[std::size_t(columns[std::size_t(x)])];
    QString text = tr("Worst frame %1 ms").arg(double(slot.ms), 0, 'f', 2);
    if (slot.pass >= 0 && slot.names && std::size_t(slot.pass) < slot.names->size())
        return text + tr(", costliest pass %1 %2 ms")
                          .arg(passLabel(*slot.names, std::size_t(slot.pass)))
                          .arg(double(slot.passMs), 0, 'f', 2);
    return text + tr(" (no pass timed)");
}

std::vector<int> CostStrip::_columns(const TimeAxis &axis) const
{
    // With 10 slots a second and 1 s seen in 5 columns, column 1 spans slots 2 to 4 and takes
    // slots 2 and 3. In 20 columns, column 0 spans 0 to 0.5, holds no middle and falls back to
    // slot 0.
    const int w = axis.width();
    std::vector<int> columns(std::size_t(std::max(w, 0)), -1);
    const double length = axis.viewLength();
    if (_slots.empty() || !(length > 0.0))
        return columns;
    const double start = axis.viewStart();
    // Clamped while still a double, since converting a negative one to an unsigned type is
    // undefined. The upper limit is the size itself, so the result can serve as an end index.
    const auto slotAt = [&](double slot) { return std::size_t(std::clamp(slot, 0.0, double(_slots.size()))); };
    for (int x = 0; x < w; ++x) {
        // A slot belongs to the column that holds its middle, so zoomed out each counts
        // once; zoomed in, a column holding no slot's middle shows the slot under its own.
        const double from = (start + x * length / w) * SlotsPerSecond;
        const double to = (start + (x + 1) * length / w) * SlotsPerSecond;
        std::size_t first = slotAt(std::ceil(from - 0.5));
        std::size_t last = slotAt(std::ceil(to - 0.5));
        if (x == w - 1 && start + length >= _duration)
            last = _slots.size(); // the last slot's middle may lie past the music's end
        // Past the music's end first is the slot count, last is cut to the same, and the column
        // stays at -1.
        if (first >= last) {
            first = slotAt(std::floor((from + to) / 2.0));
            last = std::min(first + 1, _slots.size());
        }
        int worst = -1;
        for (; first < last; ++first)
            if (_slots[first].ms != NoFrame && (worst < 0 || _slots[first].ms > _slots[std::size_t(worst)].ms))
                worst = int(first);
        columns[std::size_t(x)] = worst;
    }
    return columns;
}

void CostStrip::paint(QPainter &painter, const TimeAxis &axis, int height) const
{
    const std::vector<int> columns = _columns(axis);
    const int top = height - Height;
    for (int x = 0; x < int(columns.size()); ++x) {
        const int worst = columns[std::size_t(x)];
        // Columns without a measured frame are left alone, so whatever was painted there before
        // shows through.
        if (worst >= 0)
            painter.fillRect(x, top, 1, Height, colour(_slots[std::size_t(worst)].ms));
    }
}
