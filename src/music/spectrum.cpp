#include "music/spectrum.h"

#include "music/musicsamples.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace {

// FFTW's planner keeps global state; only its execute functions are thread-safe.
std::mutex &plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// The transform's buffers, aligned by FFTW so that its vector code applies, and its plan.
struct Spectrum::Plan
{
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;

    Plan()
    {
        input = fftwf_alloc_real(FftSize);
        output = fftwf_alloc_complex(FftSize / 2 + 1);
        if (!input || !output) {
            release();
            throw std::runtime_error("the spectrum's transform: out of memory");
        }
        // FFTW_ESTIMATE picks the algorithm without timing trial runs, so every run of the
        // program, live or export, computes with the same algorithm and gets the same bits.
        const std::lock_guard lock(plannerMutex());
        plan = fftwf_plan_dft_r2c_1d(FftSize, input, output, FFTW_ESTIMATE);
        if (!plan) {
            release();
            throw std::runtime_error("the spectrum's transform: FFTW could not make its plan");
        }
    }
    ~Plan() { release(); }

    void release()
    {
        if (plan) {
            const std::lock_guard lock(plannerMutex());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(input);
        fftwf_free(output);
        plan = nullptr;
        input = nullptr;
        output = nullptr;
    }
};

Spectrum::Spectrum() : _plan(std::make_unique<Plan>())
{
    // The Blackman window with alpha 0.16, as the AnalyserNode applies it.
    constexpr double alpha = 0.16;
    constexpr double a0 = (1.0 - alpha) / 2.0;
    constexpr double a1 = 0.5;
    constexpr double a2 = alpha / 2.0;
    for (int n = 0; n < FftSize; ++n) {
        const double phase = 2.0 * std::numbers::pi * n / FftSize;
        _window[n] = float(a0 - a1 * std::cos(phase) + a2 * std::cos(2.0 * phase));
    }
    computeSilence();
}

Spectrum::~Spectrum() = default;

std::int64_t Spectrum::endIndex(double seconds, int rate)
{
    const double position = std::floor(seconds * rate + 1e-6);
    // Far outside any music: clamp before converting, which would be undefined there.
    constexpr double limit = double(std::int64_t(1) << 62);
    if (std::isnan(position))
        return 0;
    return std::int64_t(std::clamp(position, -limit, limit));
}

void Spectrum::computeSilence()
{
    std::fill(_image.begin(), _image.begin() + Width, 0.0f);
    std::fill(_image.begin() + Width, _image.end(), 0.5f);
}

void Spectrum::compute(const MusicSamples &music, double seconds)
{
    compute(music.samples(), music.rate(), seconds);
}

void Spectrum::compute(std::span<const float> samples, int rate, double seconds)
{
    const std::int64_t end = endIndex(seconds, rate);
    const std::int64_t count = std::int64_t(samples.size());
    const std::int64_t first = end - FftSize;
    if (end <= 0 || first >= count) {
        computeSilence();
        return;
    }

    // The samples [first, end), silence where they fall outside the music.
    float *input = _plan->input;
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(end, count);
    std::fill(input, input + (from - first), 0.0f);
    std::copy(samples.begin() + from, samples.begin() + to, input + (from - first));
    std::fill(input + (to - first), input + FftSize, 0.0f);

    // The waveform before the window changes the samples.
    float *waveform = _image.data() + Width;
    for (int i = 0; i < Width; ++i)
        waveform[i] = std::clamp((input[FftSize - Width + i] + 1.0f) * 0.5f, 0.0f, 1.0f);

    for (int n = 0; n < FftSize; ++n)
        input[n] *= _window[n];
    fftwf_execute(_plan->plan);

    // Magnitude / N in decibels, mapped from MinDecibels..MaxDecibels to 0..1. A magnitude
    // of 0 is -infinity decibels, which the clamp turns to 0.
    constexpr float scale = 1.0f / FftSize;
    constexpr float range = float(MaxDecibels - MinDecibels);
    const fftwf_complex *output = _plan->output;
    for (int k = 0; k < Width; ++k) {
        const float magnitude = std::sqrt(output[k][0] * output[k][0] + output[k][1] * output[k][1]) * scale;
        const float decibels = magnitude > 0.0f ? 20.0f * std::log10(magnitude) : -std::numeric_limits<float>::infinity();
        _image[k] = std::clamp((decibels - float(MinDecibels)) / range, 0.0f, 1.0f);
    }
}
