#pragma once

// A second-order IIR filter (transposed direct form II). Its low- and high-pass settings
// follow the well-known audio-EQ cookbook; they can change while it runs, keeping its state,
// which is how the instruments sweep their filters.
class Biquad
{
public:
    Biquad(double b0, double b1, double b2, double a1, double a2);
    static Biquad lowPass(double frequency, double q, int sampleRate);
    static Biquad highPass(double frequency, double q, int sampleRate);

    void setLowPass(double frequency, double q, int sampleRate);
    void setHighPass(double frequency, double q, int sampleRate);
    double process(double input);

private:
    void _setCookbook(double frequency, double q, int sampleRate, bool high);

    double _b0, _b1, _b2, _a1, _a2;
    double _z1 = 0.0;
    double _z2 = 0.0;
};
