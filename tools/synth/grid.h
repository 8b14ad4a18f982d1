#pragma once

#include <cstdint>

// The music's time grid: bars of four beats, four steps (sixteenth notes) to the beat.
// Every step starts at the sample nearest its exact time, computed in integers, so beat n
// starts at round(n × 60 / bpm × rate) however far into the piece it lies: the picture,
// which counts beats from the playback position, finds each kick where it expects it.
class Grid
{
public:
    static constexpr int StepsPerBeat = 4;
    static constexpr int BeatsPerBar = 4;
    static constexpr int StepsPerBar = StepsPerBeat * BeatsPerBar;

    Grid(int beatsPerMinute, int sampleRate);

    int beatsPerMinute() const { return _beatsPerMinute; }
    int sampleRate() const { return _sampleRate; }

    std::int64_t stepStart(std::int64_t step) const;
    std::int64_t beatStart(std::int64_t beat) const { return stepStart(beat * StepsPerBeat); }
    std::int64_t barStart(std::int64_t bar) const { return stepStart(bar * StepsPerBar); }
    double seconds(std::int64_t sample) const { return double(sample) / _sampleRate; }

private:
    int _beatsPerMinute;
    int _sampleRate;
};
