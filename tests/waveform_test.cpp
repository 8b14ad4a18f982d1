// The waveform of a tone with known loud and quiet parts, at several widths.

#include "music/waveform.h"

#include "music/musicsamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int Rate = 8000;

// Eight seconds of a 440 Hz tone, quiet (0.05) but for [1, 2) s and [5, 5.5) s at 0.9,
// with one loud click (a single sample of 1.0) at 7.25 s.
MusicSamples tone()
{
    std::vector<float> samples(8 * Rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / Rate;
        const bool loud = (t >= 1.0 && t < 2.0) || (t >= 5.0 && t < 5.5);
        samples[i] = float((loud ? 0.9 : 0.05) * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    }
    samples[std::size_t(7.25 * Rate)] = 1.0f;
    return MusicSamples(std::move(samples), Rate);
}

TEST(WaveformTest, PeaksStandInTheColumnsOfTheirTime)
{
    const Waveform waveform(tone());
    EXPECT_DOUBLE_EQ(waveform.duration(), 8.0);
    EXPECT_GE(waveform.levels().size(), std::size_t(Waveform::MinimumSpans));

    for (const int width : {800, 1600, 333, 37}) {
        SCOPED_TRACE(width);
        const std::vector<float> columns = waveform.columns(width);
        ASSERT_EQ(columns.size(), std::size_t(width));
        for (int c = 0; c < width; ++c) {
            // Column c shows [c, c + 1) * 8 / width seconds.
            const double from = 8.0 * c / width;
            const double to = 8.0 * (c + 1) / width;
            const auto overlaps = [&](double a, double b) { return from < b && a < to; };
            const bool loud = overlaps(1.0, 2.0) || overlaps(5.0, 5.5);
            const bool click = overlaps(7.25, 7.25 + 1.0 / Rate);
            if (click)
                EXPECT_FLOAT_EQ(columns[c], 1.0f) << "the click, a single sample, is not lost at column " << c;
            else if (loud)
                EXPECT_NEAR(columns[c], 0.9f, 0.02f) << "column " << c;
            else
                EXPECT_LE(columns[c], 0.05f) << "column " << c;
        }
    }
}

TEST(WaveformTest, SilenceAndEmptyMusicGiveFlatColumns)
{
    const Waveform silent(MusicSamples(std::vector<float>(Rate, 0.0f), Rate));
    for (const float level : silent.columns(100))
        EXPECT_EQ(level, 0.0f);
    const Waveform empty(MusicSamples(std::vector<float>{}, Rate));
    EXPECT_EQ(empty.columns(10), std::vector<float>(10, 0.0f));
    EXPECT_TRUE(empty.columns(0).empty());
}

} // namespace
