#include "debug/framecostline.h"

#include "debug/coststrip.h"

#include <QLabel>
#include <QPalette>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The middle time, or the mean of the middle two; times is reordered.
double median(std::vector<double> &times)
{
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    if (times.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(times.begin(), middle)) / 2.0;
}
} // namespace

FrameCostLine::FrameCostLine(QLabel &label) : _label(label), _clock([] { return std::chrono::steady_clock::now(); })
{
    _label.setMinimumHeight(_label.fontMetrics().height());
}

void FrameCostLine::setClock(Clock clock)
{
    _clock = std::move(clock);
}

bool FrameCostLine::add(const FrameCost &cost)
{
    // The first frame of a load with other passes: the costs so far are of passes that
    // are gone.
    bool forgot = false;
    if (cost.passNames != _passNames) {
        if (_passNames && !(cost.passNames && *cost.passNames == *_passNames)) {
            clear();
            forgot = true;
        }
        _passNames = cost.passNames;
    }
    const auto now = _clock();
    _costs.emplace_back(now, cost);
    while (now - _costs.front().first >= Span)
        _costs.pop_front();
    if (_shownAt && now - *_shownAt < Refresh)
        return forgot;
    _shownAt = now;
    _show();
    return forgot;
}

void FrameCostLine::clear()
{
    _costs.clear();
    _shownAt.reset();
    _label.clear();
    _label.setPalette(QPalette());
    _overBudget = false;
}

void FrameCostLine::_show()
{
    // A pass that did not run within the span is left out (a pass that runs once runs
    // only after a load); no GPU time at all means no timer queries. Every cost kept has
    // the passes of _passNames: other passes clear them.
    static const std::vector<std::string> noPasses;
    const std::vector<std::string> &names = _passNames ? *_passNames : noPasses;
    std::vector<std::vector<double>> passes(names.size());
    std::vector<double> gpu, cpu, frame;
    for (const auto &[arrival, cost] : _costs) {
        for (std::size_t pass = 0; pass < passes.size() && pass < cost.passMs.size(); ++pass)
            if (cost.passMs[pass])
                passes[pass].push_back(*cost.passMs[pass]);
        if (cost.gpuMs)
            gpu.push_back(*cost.gpuMs);
        cpu.push_back(cost.cpuMs);
        frame.push_back(cost.frameMs());
    }
    QStringList parts;
    for (std::size_t pass = 0; pass < passes.size(); ++pass)
        if (!passes[pass].empty())
            parts << CostStrip::passLabel(names, pass) + QString::asprintf(" %.2f ms", median(passes[pass]));
    for (auto [name, times] : {std::pair{"GPU", &gpu}, {"CPU", &cpu}})
        if (!times->empty())
            parts << QString::asprintf("%s %.2f ms", name, median(*times));
    const double headroom = CostStrip::FrameBudgetMs - median(frame);
    const bool over = headroom < 0.0;
    parts << (over ? QString::asprintf("over by %.1f ms", -headroom) : QString::asprintf("headroom %.1f ms", headroom));
    QString text = parts.join(QStringLiteral(" \u00b7 "));
    if (gpu.empty())
        text += tr(" (no timer queries)");
    if (text != _label.text())
        _label.setText(text);
    if (over != _overBudget) {
        QPalette palette;
        if (over)
            palette.setColor(QPalette::WindowText, CostStrip::OverBudget);
        _label.setPalette(palette);
        _overBudget = over;
    }
}
