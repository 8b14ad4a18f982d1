#include "music/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int Bins = Spectrum::Width;

std::vector<float> sine(int rate, double seconds, double frequency, double amplitude)
{
    std::vector<float> samples(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

std::vector<float> row(const Spectrum &spectrum, int r)
{
    return {spectrum.image().begin() + r * Bins, spectrum.image().begin() + (r + 1) * Bins};
}

int loudestBin(const Spectrum &spectrum)
{
    const std::vector<float> bins = row(spectrum, 0);
    return int(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

// A magnitude (already divided by the transform's size) as the texture holds it.
float mapped(double magnitude)
{
    return float(std::clamp((20.0 * std::log10(magnitude) + 100.0) / 70.0, 0.0, 1.0));
}

struct Sine
{
    int rate;
    double frequency;
};

class SpectrumSineTest : public testing::TestWithParam<Sine>
{
};

// The largest bin is the one of the tone's frequency, at any time inside the music.
TEST_P(SpectrumSineTest, LoudestBinIsTheTonesFrequency)
{
    const auto [rate, frequency] = GetParam();
    const std::vector<float> samples = sine(rate, 1.0, frequency, 0.01);
    Spectrum spectrum;
    const double bin = frequency * Spectrum::FftSize / rate;
    for (double t : {0.1, 0.5, 0.99}) {
        spectrum.compute(samples, rate, t);
        EXPECT_NEAR(loudestBin(spectrum), bin, 1.0) << "at " << t << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Sines, SpectrumSineTest,
                         testing::Values(Sine{44100, 440.0}, Sine{44100, 60.0}, Sine{44100, 1000.0},
                                         Sine{44100, 12345.0}, Sine{44100, 21000.0}, Sine{48000, 440.0},
                                         Sine{22050, 3000.0}),
                         [](const testing::TestParamInfo<Sine> &info) {
                             return std::to_string(int(info.param.frequency)) + "HzAt" +
                                    std::to_string(info.param.rate);
                         });

// A sine centred on bin k, of amplitude A, has the magnitudes of the Blackman window's
// coefficients: A·0.42/2 at k, A·0.5/4 at k ± 1, A·0.08/4 at k ± 2, nothing beyond. They
// show the window, the 1/fftSize scale and the decibel mapping at once.
TEST(SpectrumTest, BinCentredSineHasTheWindowsMagnitudes)
{
    constexpr int rate = 48000;
    constexpr double amplitude = 0.001;
    for (int k : {7, 100, 300}) {
        SCOPED_TRACE(k);
        const std::vector<float> samples = sine(rate, 0.2, double(k) * rate / Spectrum::FftSize, amplitude);
        Spectrum spectrum;
        spectrum.compute(samples, rate, 0.1);
        EXPECT_NEAR(spectrum.at(k, 0), mapped(amplitude * 0.42 / 2), 1e-4);
        for (int side : {-1, 1}) {
            EXPECT_NEAR(spectrum.at(k + side, 0), mapped(amplitude * 0.5 / 4), 1e-4);
            EXPECT_NEAR(spectrum.at(k + 2 * side, 0), mapped(amplitude * 0.08 / 4), 1e-3);
        }
        for (int bin = 0; bin < Bins; ++bin) {
            if (std::abs(bin - k) > 3) {
                ASSERT_EQ(spectrum.at(bin, 0), 0.0f) << "bin " << bin;
            }
        }
    }
}

TEST(SpectrumTest, LoudToneClampsAtOne)
{
    const std::vector<float> samples = sine(44100, 0.2, 1000.0, 1.0);
    Spectrum spectrum;
    spectrum.compute(samples, 44100, 0.1);
    const std::vector<float> bins = row(spectrum, 0);
    EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 1.0f);
    EXPECT_GE(*std::min_element(bins.begin(), bins.end()), 0.0f);
}

// Silence, whether in the music, before its start or past its end: no bin, a flat line.
TEST(SpectrumTest, SilenceIsZeroSpectrumAndMidWaveform)
{
    const std::vector<float> silent(44100, 0.0f);
    const std::vector<float> tone = sine(44100, 1.0, 440.0, 0.5);
    const std::vector<float> none;
    struct Case
    {
        const char *name;
        const std::vector<float> *samples;
        double seconds;
    };
    for (const Case &c : {Case{"silent music", &silent, 0.5}, Case{"at the start", &tone, 0.0},
                          Case{"before the start", &tone, -3.0}, Case{"past the end", &tone, 1.0 + 1024.0 / 44100},
                          Case{"long past the end", &tone, 1e12}, Case{"no music", &none, 0.5},
                          Case{"no time", &tone, std::nan("")}}) {
        SCOPED_TRACE(c.name);
        Spectrum spectrum;
        spectrum.compute(tone, 44100, 0.5); // a picture before must leave nothing behind
        spectrum.compute(*c.samples, 44100, c.seconds);
        const std::vector<float> spectrumRow = row(spectrum, 0);
        const std::vector<float> waveformRow = row(spectrum, 1);
        EXPECT_TRUE(std::all_of(spectrumRow.begin(), spectrumRow.end(), [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(std::all_of(waveformRow.begin(), waveformRow.end(), [](float v) { return v == 0.5f; }));
    }
}

TEST(SpectrumTest, FullScaleSquareWaveReachesBothEnds)
{
    std::vector<float> square(44100);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? -1.0f : 1.0f;
    Spectrum spectrum;
    spectrum.compute(square, 44100, 0.5);
    const std::vector<float> waveform = row(spectrum, 1);
    EXPECT_TRUE(std::all_of(waveform.begin(), waveform.end(), [](float v) { return v == 0.0f || v == 1.0f; }));
    EXPECT_EQ(*std::min_element(waveform.begin(), waveform.end()), 0.0f);
    EXPECT_EQ(*std::max_element(waveform.begin(), waveform.end()), 1.0f);
}

// The samples ending at t are those before endIndex(t): the newest in the last column.
// Near the start and the end of the music the missing samples are silence.
TEST(SpectrumTest, WaveformEndsAtTheTimesSample)
{
    constexpr int rate = 1000;
    std::vector<float> ramp(2000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 1000) / 1000.0f - 0.5f;
    const auto waveformOf = [&](std::int64_t index) {
        return index >= 0 && index < std::int64_t(ramp.size()) ? (ramp[index] + 1.0f) * 0.5f : 0.5f;
    };
    Spectrum spectrum;
    for (double t : {0.1, 0.7, 1.25, 2.0, 2.3}) {
        SCOPED_TRACE(t);
        spectrum.compute(ramp, rate, t);
        const std::int64_t end = std::int64_t(std::llround(t * rate));
        for (int column = 0; column < Bins; ++column)
            ASSERT_EQ(spectrum.at(column, 1), waveformOf(end - Bins + column)) << "column " << column;
    }
}

// A frame's time n/60 (and the music's position, which reads the same double) falls on
// the sample where the frame begins, for every frame of an hour, at the usual rates.
TEST(SpectrumTest, FrameTimesLandOnTheirSample)
{
    for (int rate : {22050, 44100, 48000, 32000, 11025}) {
        for (int n = 0; n < 60 * 3600; ++n) {
            ASSERT_EQ(Spectrum::endIndex(n / 60.0, rate), std::int64_t(n) * rate / 60) << "frame " << n << " at " << rate;
        }
    }
    EXPECT_EQ(Spectrum::endIndex(-0.5, 1000), -500);
    EXPECT_EQ(Spectrum::endIndex(0.0015, 1000), 1);
}

// The image depends on the time alone: the same time after other times gives the same bits.
TEST(SpectrumTest, SameTimeSameImage)
{
    const std::vector<float> samples = sine(44100, 2.0, 3000.0, 0.3);
    std::vector<float> noisy = samples;
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += float((i * 7919) % 13) / 100.0f;
    Spectrum first;
    first.compute(noisy, 44100, 1.0);
    const Spectrum::Image once = first.image();
    Spectrum second;
    for (double t : {0.3, 1.7, 1.0 - 1.0 / 60})
        second.compute(noisy, 44100, t);
    second.compute(noisy, 44100, 1.0);
    EXPECT_EQ(second.image(), once);
}

} // namespace
