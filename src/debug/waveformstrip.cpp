/*
 * Reduces the music's levels to one peak per pixel column and draws each peak as a vertical line.
 * paint asks _columnsFor for the peaks, which returns the cached ones while the axis's width,
 * start and length match; setWaveform empties the cache so that the next paint works them out
 * anew.
 */
#include "debug/waveformstrip.h"

#include "debug/timeaxis.h"
#include "music/waveform.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

const QColor WaveformStrip::Colour(70, 150, 210);

void WaveformStrip::setWaveform(std::shared_ptr<const Waveform> waveform)
{
    _waveform = std::move(waveform);
    _columns.clear();
}

const std::vector<float> &WaveformStrip::_columnsFor(const TimeAxis &axis)
{
    const int w = axis.width();
    const double start = axis.viewStart();
    const double length = axis.viewLength();
    if (!_waveform) {
        _columns.clear();
        return _columns;
    }
    // The vector's own size stands for the width it was made for.
    if (int(_columns.size()) == w && _columnsStart == start && _columnsLength == length)
        return _columns;
    _columnsStart = start;
    _columnsLength = length;
    if (!axis.isZoomed()) {
        _columns = _waveform->columns(w);
        return _columns;
    }
    // The loudest span under each column of the view, as Waveform does for the whole music.
    _columns.assign(std::size_t(std::max(w, 0)), 0.0f);
    const std::vector<float> &levels = _waveform->levels();
    if (levels.empty() || !(_waveform->duration() > 0.0))
        return _columns;
    const double spansPerSecond = levels.size() / _waveform->duration();
    const auto spanAt = [&](double seconds) {
        // A time past the end gives levels.size(), where the loop below stops.
        return std::size_t(std::clamp(std::floor(seconds * spansPerSecond), 0.0, double(levels.size())));
    };
    for (int x = 0; x < w; ++x) {
        std::size_t from = spanAt(start + x * length / w);
        // At least one span per column, so a close zoom repeats a level instead of leaving gaps:
        // at 100 spans per second and 400 columns per second, column 1 covers spans 0.25 to 0.5
        // and reads span 0.
        const std::size_t to = std::max(from + 1, spanAt(start + (x + 1) * length / w));
        float peak = 0.0f;
        for (; from < to && from < levels.size(); ++from)
            peak = std::max(peak, levels[from]);
        _columns[std::size_t(x)] = peak;
    }
    return _columns;
}

void WaveformStrip::paint(QPainter &painter, const TimeAxis &axis, int height)
{
    const std::vector<float> &columns = _columnsFor(axis);
    painter.setPen(Colour);
    const double middle = (height - 1) / 2.0;
    for (int x = 0; x < int(columns.size()); ++x) {
        const double half = columns[std::size_t(x)] * (height - 2) / 2.0;
        if (half >= 0.5)
            painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }
}
