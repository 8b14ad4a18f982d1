#pragma once

#include <cstdint>

// An ADSR envelope read at any sample of a note: a linear attack, an exponential fall to the
// sustain level, and once the key is let go a release that reaches silence in the release
// time, from wherever the level then stood. Times are in seconds.
class Envelope
{
public:
    Envelope(double attack, double decay, double sustain, double release, int sampleRate);

    // The level at sample `sample` of a note whose key is held for `gate` samples.
    double level(std::int64_t sample, std::int64_t gate) const;
    // How many samples the note sounds: the gate and the release after it.
    std::int64_t length(std::int64_t gate) const { return gate + _release; }

private:
    double _held(double sample) const;

    double _attack;
    double _decay;
    double _sustain;
    std::int64_t _release;
};
