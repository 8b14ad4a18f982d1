#pragma once

// A band-limited oscillator: a phase running at the frequency given for each sample, read as
// a sine, or as a saw or square whose steps are rounded off by polyBLEP so that high notes
// do not fold back as aliases.
class Oscillator
{
public:
    enum class Shape { Sine, Saw, Square };

    // phase: where in the cycle it starts, 0 to 1.
    Oscillator(Shape shape, int sampleRate, double phase = 0.0);

    double next(double frequency);

private:
    Shape _shape;
    double _sampleRate;
    double _phase;
};
