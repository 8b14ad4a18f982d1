/*
 * Both factories and both setters end in _setCookbook, which stores five coefficients already
 * divided by a0; process then runs one sample through them and two delayed sums. Those sums belong
 * to one signal, so each channel needs its own filter, fed in order.
 */
#include "biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Biquad::Biquad(double b0, double b1, double b2, double a1, double a2)
    : _b0(b0), _b1(b1), _b2(b2), _a1(a1), _a2(a2)
{
}

Biquad Biquad::lowPass(double frequency, double q, int sampleRate)
{
    Biquad filter(1, 0, 0, 0, 0);
    filter.setLowPass(frequency, q, sampleRate);
    return filter;
}

Biquad Biquad::highPass(double frequency, double q, int sampleRate)
{
    Biquad filter(1, 0, 0, 0, 0);
    filter.setHighPass(frequency, q, sampleRate);
    return filter;
}

void Biquad::setLowPass(double frequency, double q, int sampleRate)
{
    _setCookbook(frequency, q, sampleRate, false);
}

void Biquad::setHighPass(double frequency, double q, int sampleRate)
{
    _setCookbook(frequency, q, sampleRate, true);
}

void Biquad::_setCookbook(double frequency, double q, int sampleRate, bool high)
{
    // Sweeps may overshoot; keep the corner below Nyquist where the formulas hold.
    frequency = std::clamp(frequency, 10.0, 0.45 * sampleRate);
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    // q divides here, so it must be above zero; a larger q gives a smaller alpha and a stronger
    // resonance.
    const double alpha = std::sin(w) / (2.0 * q);
    const double cosine = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double side = high ? (1.0 + cosine) / 2.0 : (1.0 - cosine) / 2.0;
    _b0 = side / a0;
    _b1 = (high ? -2.0 * side : 2.0 * side) / a0;
    _b2 = side / a0;
    _a1 = -2.0 * cosine / a0;
    _a2 = (1.0 - alpha) / a0;
}

double Biquad::process(double input)
{
    const double output = _b0 * input + _z1;
    // This needs the previous sample's _z2, so it must run before _z2 is overwritten.
    _z1 = _b1 * input - _a1 * output + _z2;
    _z2 = _b2 * input - _a2 * output;
    return output;
}
