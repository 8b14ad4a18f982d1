#pragma once

#include "render/framecost.h"

#include <QCoreApplication>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QLabel;

// The control window's line of what the frames cost lately: each pass's median time by
// the pass's name, the GPU's and the CPU's, and the headroom left in the frame's budget
// (or how far over it the frames went, in the strip's colour for that), from the costs
// that came within the last Span. Up to 60 costs a second come, so the line is written
// again no more often than every Refresh; the costs are dated by a clock that a test can
// replace and step.
class FrameCostLine
{
    Q_DECLARE_TR_FUNCTIONS(FrameCostLine)

public:
    static constexpr std::chrono::milliseconds Span{1000};
    static constexpr std::chrono::milliseconds Refresh{100};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Writes into label, which outlives the line; the label keeps a line's height while
    // empty, so what is laid out around it does not move at the first frame.
    explicit FrameCostLine(QLabel &label);
    // The steady clock until replaced.
    void setClock(Clock clock);

    // Takes cost into the medians. Whether it forgot the costs before it first: a cost of
    // other passes than those (FrameCost::passNames, by name and count) does, since their
    // medians would sit beside the new ones under the same names.
    bool add(const FrameCost &cost);
    // Forgets every cost and empties the line.
    void clear();

private:
    // The line from the medians of the costs kept.
    void _show();

    QLabel &_label;
    Clock _clock;
    // The passes of the costs kept; null before the first.
    PassNames _passNames;
    // The costs that came within the last Span, oldest first, each with the time it came.
    std::deque<std::pair<std::chrono::steady_clock::time_point, FrameCost>> _costs;
    // When the line was last written; none since the costs were cleared.
    std::optional<std::chrono::steady_clock::time_point> _shownAt;
    bool _overBudget = false;
};
