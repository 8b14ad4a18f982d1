/*
 * Reads the waveform at the current phase, then advances it, so the first sample lies at the
 * starting phase and frequency changes never break the wave.
 */
#include "oscillator.h"

#include <cmath>
#include <numbers>

namespace {

// The residual of a band-limited step, for the samples next to a jump at phase 0.
double polyBlep(double phase, double increment)
{
    // Just after the jump; the next case is just before it. At phase 0 a saw gets -1 - (-1) = 0,
    // the middle of its step.
    if (phase < increment) {
        const double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        const double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}

Oscillator::Oscillator(Shape shape, int sampleRate, double phase)
    : _shape(shape)
    , _sampleRate(sampleRate)
    , _phase(phase - std::floor(phase))
{
}

double Oscillator::next(double frequency)
{
    const double increment = frequency / _sampleRate;
    double value = 0.0;
    switch (_shape) {
    case Shape::Sine:
        value = std::sin(2.0 * std::numbers::pi * _phase);
        break;
    case Shape::Saw:
        value = 2.0 * _phase - 1.0 - polyBlep(_phase, increment);
        break;
    case Shape::Square: {
        // Half a cycle on, so the falling edge at 0.5 lands on 0, where polyBlep expects a jump:
        // 0.52 becomes 0.02.
        const double half = _phase + 0.5 - std::floor(_phase + 0.5);
        value = (_phase < 0.5 ? 1.0 : -1.0) + polyBlep(_phase, increment) - polyBlep(half, increment);
        break;
    }
    }
    _phase += increment;
    _phase -= std::floor(_phase);
    return value;
}
