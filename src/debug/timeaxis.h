#pragma once

#include "music/tempo.h"

// The timeline's mapping between the music and its columns: the music's duration and tempo,
// the stretch of it in view and the width it is laid across. Column x shows the music from
// timeAt(x) to timeAt(x + 1); a row is the tempo's. The view is the whole music until it is
// zoomed in, and a zoomed view always lies within the music: it is a value with no widget
// behind it, so that whatever draws or edits along the time (the waveform, the frame costs,
// the sync track's keys) agrees on where a time falls.
class TimeAxis
{
public:
    // The shortest stretch of music a view zooms in to, in seconds.
    static constexpr double ShortestView = 0.25;
    // How much one notch of the wheel narrows the view.
    static constexpr double ZoomStep = 1.25;

    double duration() const { return _duration; }
    // A zoomed view is moved or shortened to lie within the new duration.
    void setDuration(double seconds);
    const Tempo &tempo() const { return _tempo; }
    void setTempo(const Tempo &tempo) { _tempo = tempo; }
    int width() const { return _width; }
    void setWidth(int width) { _width = width; }
    // Whether the tempo lays rows along the music: beats and rows to a beat.
    bool hasRows() const { return _tempo.beatsPerMinute > 0.0 && _tempo.rowsPerBeat > 0; }

    // The stretch of music shown: all of it until zoomed in.
    double viewStart() const { return isZoomed() ? _viewStart : 0.0; }
    double viewLength() const { return isZoomed() ? _viewLength : _duration; }
    bool isZoomed() const { return _viewLength > 0.0; }
    bool inView(double seconds) const;

    // The time at column x, within the view.
    double timeAt(double x) const;
    // The column showing seconds, the view's first or last for times before or after it.
    int columnOf(double seconds) const;
    // Where seconds fall across the width, in columns, before or after it too.
    double xOf(double seconds) const;
    // The nearest row to the time at column x, never before the first.
    int rowAt(double x) const;

    // The view from start, length seconds long (no shorter than ShortestView), moved as
    // needed to lie within the music; the whole music when it is that long.
    void setView(double start, double length);
    void showWhole();
    // Notches of the wheel turned up narrow the view, down widen it, the time at column
    // x staying at x.
    void zoomAround(double x, double notches);
    // A tenth of the view a notch, towards the start for notches above 0; a view of the
    // whole music stays.
    void scroll(double notches);
    // The view after the position moved from one time to another: a position leaving the
    // view takes the view along, one the view was moved away from stays out of it.
    // Whether the view moved.
    bool follow(double from, double to);

private:
    Tempo _tempo;
    double _duration = 0.0;
    int _width = 0;
    // The view while zoomed; a length of 0 shows the whole music, whatever its duration.
    double _viewStart = 0.0;
    double _viewLength = 0.0;
};
