/*
 * Turns step numbers into sample positions from the start of the piece, so rounding errors never
 * add up.
 */
#include "grid.h"

#include <stdexcept>

Grid::Grid(int beatsPerMinute, int sampleRate)
    : _beatsPerMinute(beatsPerMinute)
    , _sampleRate(sampleRate)
{
    if (beatsPerMinute <= 0 || sampleRate <= 0)
        throw std::invalid_argument("the tempo and the sample rate must be positive");
}

std::int64_t Grid::stepStart(std::int64_t step) const
{
    // step / StepsPerBeat × 60 / bpm × rate, rounded half up without a floating-point error.
    const std::int64_t numerator = step * 60 * _sampleRate;
    const std::int64_t denominator = std::int64_t(_beatsPerMinute) * StepsPerBeat;
    // At 130 bpm and 44100 Hz, step 1 is 2646000 / 520 = 5088.46, giving 5088.
    return (2 * numerator + denominator) / (2 * denominator);
}
