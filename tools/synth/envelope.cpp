/*
 * Computes each level from the sample number alone, with no running state, so samples may be asked
 * for in any order.
 */
#include "envelope.h"

#include <algorithm>
#include <cmath>

// The minimum of one sample keeps the later divisions from dividing by zero.
Envelope::Envelope(double attack, double decay, double sustain, double release, int sampleRate)
    : _attack(std::max(1.0, attack * sampleRate))
    , _decay(std::max(1.0, decay * sampleRate))
    , _sustain(sustain)
    , _release(std::max<std::int64_t>(1, std::llround(release * sampleRate)))
{
}

double Envelope::_held(double sample) const
{
    if (sample < _attack)
        return sample / _attack;
    return _sustain + (1.0 - _sustain) * std::exp(-(sample - _attack) / _decay);
}

double Envelope::level(std::int64_t sample, std::int64_t gate) const
{
    if (sample < gate)
        return _held(double(sample));
    // Halfway through the release a quarter of the level at the gate remains; the cap holds later
    // samples at zero.
    const double gone = std::min(1.0, double(sample - gate) / double(_release));
    // A squared fall sounds like a natural decay yet still ends at zero.
    return _held(double(gate)) * (1.0 - gone) * (1.0 - gone);
}
