#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class MusicSamples;

// What the shader hears of the music at one moment: a 512 × 2 image of floats in 0..1.
// Row 0 is the spectrum of the 1024 mono samples that end at the moment, computed as the
// Web Audio API's AnalyserNode computes its frequency data (fftSize 1024, Blackman window,
// magnitudes scaled by 1/1024, in decibels from −100 to −30, no smoothing), bin i in
// column i; row 1 is the last 512 of those samples, the waveform, mapped from −1..1.
//
// The image is a function of the time alone, never of the frames before it: a live run and
// an export that ask for the same time get the same bytes. Samples before the start of the
// music and past its end are silence.
//
// The transform's plan is made once, by the constructor. FFTW's planner is not safe to
// call from two threads at once, so making and destroying the plan take a process-wide
// lock; compute() may run on any one thread at a time per object.
class Spectrum
{
public:
    static constexpr int FftSize = 1024;
    static constexpr int Width = FftSize / 2;       // frequency bins, and waveform samples
    static constexpr int Height = 2;
    static constexpr double MinDecibels = -100.0;
    static constexpr double MaxDecibels = -30.0;
    using Image = std::array<float, Width * Height>; // row 0 first

    // Throws std::runtime_error when FFTW cannot make its plan.
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    // The index of the first sample after the time: the samples "ending at" seconds are
    // those before it. Every mode goes through this one rounding. A time within a
    // millionth of a sample below a sample's start counts as that start, so that a frame's
    // time n/60, which a double cannot always hold exactly, lands where its sample begins.
    static std::int64_t endIndex(double seconds, int rate);

    // Fills the image for the time from mono samples at rate per second, index 0 at time 0.
    void compute(std::span<const float> samples, int rate, double seconds);
    void compute(const MusicSamples &music, double seconds);
    // The image of silence: row 0 all 0, row 1 all 0.5.
    void computeSilence();

    const Image &image() const { return _image; }
    float at(int column, int row) const { return _image[std::size_t(row) * Width + column]; }

private:
    struct Plan;
    std::unique_ptr<Plan> _plan;
    std::array<float, FftSize> _window;
    Image _image{};
};
