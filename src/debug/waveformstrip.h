#pragma once

#include <QColor>

#include <memory>
#include <vector>

class QPainter;
class TimeAxis;
class Waveform;

// The music's waveform as the timeline draws it: in each column of the view, a vertical
// line as tall as the loudest span of the music under that column, around the middle of
// the height. The columns are worked out once for a width and a view and kept until
// either changes, so that a timeline repainted at every frame of the music only draws.
class WaveformStrip
{
public:
    static const QColor Colour;

    // None draws nothing: music that is silent or not decoded yet.
    void setWaveform(std::shared_ptr<const Waveform> waveform);
    void paint(QPainter &painter, const TimeAxis &axis, int height);

private:
    // The loudest level under each column of axis's view, 0 to 1.
    const std::vector<float> &_columnsFor(const TimeAxis &axis);

    std::shared_ptr<const Waveform> _waveform;
    // The columns for the width and view they were made for.
    std::vector<float> _columns;
    double _columnsStart = -1.0;
    double _columnsLength = -1.0;
};
