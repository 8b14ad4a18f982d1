/*
 * Converts between seconds of music and columns of the view, and keeps a zoomed view inside the
 * music. Zooming, scrolling, following and a new duration all go through setView, which clamps the
 * view or falls back to the whole music, stored as a length of 0.
 */
#include "debug/timeaxis.h"

#include <algorithm>
#include <climits>
#include <cmath>

void TimeAxis::setDuration(double seconds)
{
    _duration = std::max(seconds, 0.0);
    if (isZoomed())
        setView(_viewStart, _viewLength);
}

bool TimeAxis::inView(double seconds) const
{
    return seconds >= viewStart() && seconds <= viewStart() + viewLength();
}

double TimeAxis::timeAt(double x) const
{
    if (_width <= 0)
        return 0.0;
    const double start = viewStart();
    const double length = viewLength();
    return std::clamp(start + x / _width * length, start, start + length);
}

int TimeAxis::columnOf(double seconds) const
{
    if (!(viewLength() > 0.0))
        return 0;
    // Clamped before it becomes an int: a time far outside a short view is far outside an int too.
    return int(std::clamp(std::floor(xOf(seconds)), 0.0, double(std::max(_width - 1, 0))));
}

double TimeAxis::xOf(double seconds) const
{
    const double length = viewLength();
    return length > 0.0 ? (seconds - viewStart()) / length * _width : 0.0;
}

int TimeAxis::rowAt(double x) const
{
    return int(std::clamp(std::llround(_tempo.rowAt(timeAt(x))), 0LL, (long long)INT_MAX));
}

void TimeAxis::setView(double start, double length)
{
    length = std::max(length, ShortestView);
    // Negated so that a NaN length shows the whole music too. Music no longer than ShortestView
    // cannot be zoomed.
    if (!(length < _duration))
        return showWhole();
    _viewLength = length;
    _viewStart = std::clamp(start, 0.0, _duration - length);
}

void TimeAxis::showWhole()
{
    _viewStart = 0.0;
    _viewLength = 0.0;
}

void TimeAxis::zoomAround(double x, double notches)
{
    const double length = viewLength();
    x = std::clamp(x, 0.0, double(_width));
    const double anchor = viewStart() + x / _width * length;
    const double zoomed = std::max(length * std::pow(ZoomStep, -notches), ShortestView);
    // A view of 0 to 10 s across 100 columns, one notch in at x = 50, becomes 8 s from 1 s, so 5 s
    // stays at x = 50.
    setView(anchor - x / _width * zoomed, zoomed);
}

void TimeAxis::scroll(double notches)
{
    if (isZoomed())
        setView(_viewStart - notches * _viewLength / 10.0, _viewLength);
}

bool TimeAxis::follow(double from, double to)
{
    if (!isZoomed() || !inView(from) || inView(to))
        return false;
    // The new position becomes the left edge, unless the music's end forces an earlier start.
    setView(to, _viewLength);
    return true;
}
