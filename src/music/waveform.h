#pragma once

#include <vector>

class MusicSamples;

// The music's level over time, for the control window's timeline: the loudest sample of
// each of many short, equal spans of the music. Computed once from the decoded music (a
// single pass over its samples, which for a few minutes of music takes milliseconds, off
// the GUI thread all the same); a picture of any width then takes the loudest span under
// each of its columns, so a column never misses a peak.
class Waveform
{
public:
    // At least MinimumSpans spans, and at least SpansPerSecond per second of music: more
    // than a screen has pixels, for any music of a demo's length.
    static constexpr int MinimumSpans = 4096;
    static constexpr int SpansPerSecond = 100;

    explicit Waveform(const MusicSamples &music);
    // Levels made elsewhere (tests): each 0..1, evenly spread over duration seconds.
    Waveform(std::vector<float> levels, double duration);

    double duration() const { return _duration; }
    const std::vector<float> &levels() const { return _levels; }
    // The loudest level under each of columns columns spread evenly over the music.
    std::vector<float> columns(int count) const;

private:
    std::vector<float> _levels;
    double _duration = 0.0;
};
