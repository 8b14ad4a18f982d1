/*
 * Each channel is filtered and squared sample by sample, and the two are summed into one running
 * total from which overlapping blocks are read. Blocks that pass the absolute gate are kept as
 * plain powers and turn into decibels only at the end, since a mean must be taken over power. The
 * sample peak is read from the unfiltered audio and shares nothing with that path.
 */
#include "loudness.h"

#include "biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// The K-weighting filter, a high shelf (+4 dB above about 1.7 kHz, the head's effect) and a
// high-pass at about 38 Hz, in the analogue form that gives the standard's 48 kHz
// coefficients and, through the bilinear transform, those of any other rate.
std::vector<double> weightedSquares(const std::vector<float> &channel, int sampleRate)
{
    double k = std::tan(std::numbers::pi * 1681.974450955533 / sampleRate);
    double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    // Dividing by a0 scales the recursion so that the newest output has weight one.
    Biquad shelf((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
    k = std::tan(std::numbers::pi * 38.13547087602444 / sampleRate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    // The numerator stays 1, -2, 1 without division by a0, as the standard has it; dividing would
    // shift every reading.
    Biquad highPass(1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
    std::vector<double> squares(channel.size());
    for (std::size_t n = 0; n < channel.size(); ++n) {
        const double value = highPass.process(shelf.process(channel[n]));
        squares[n] = value * value;
    }
    return squares;
}

double lufs(double power)
{
    return -0.691 + 10.0 * std::log10(power);
}

}

double Loudness::integrated(const StereoBuffer &audio, int sampleRate)
{
    const std::vector<double> left = weightedSquares(audio.left, sampleRate);
    const std::vector<double> right = weightedSquares(audio.right, sampleRate);
    // Running sums make every block's mean square two subtractions.
    std::vector<double> sums(audio.size() + 1, 0.0);
    for (std::size_t n = 0; n < audio.size(); ++n)
        sums[n + 1] = sums[n] + left[n] + right[n];
    const auto block = std::size_t(0.4 * sampleRate);
    const auto hop = std::size_t(0.1 * sampleRate);
    std::vector<double> powers;
    // Blocks start every 100 ms and overlap by three quarters. A piece shorter than one block
    // yields none and so reads as minus infinity.
    for (std::size_t start = 0; start + block <= audio.size(); start += hop) {
        const double power = (sums[start + block] - sums[start]) / double(block);
        if (lufs(power) > -70.0)
            powers.push_back(power);
    }
    const auto meanAbove = [&](double floor) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double power : powers) {
            if (power > floor) {
                sum += power;
                ++count;
            }
        }
        return count == 0 ? 0.0 : sum / double(count);
    };
    const double ungated = meanAbove(0.0);
    if (ungated <= 0.0)
        return -std::numeric_limits<double>::infinity();
    // A tenth of the power is 10 LU down: an ungated mean of -20 LUFS puts this gate at -30. The
    // loudest block is at least the mean, so some block always passes.
    return lufs(meanAbove(ungated * 0.1));
}

double Loudness::samplePeak(const StereoBuffer &audio)
{
    float peak = 0.0f;
    for (std::size_t n = 0; n < audio.size(); ++n)
        peak = std::max({peak, std::abs(audio.left[n]), std::abs(audio.right[n])});
    // Silence has a peak of 0, which gives minus infinity.
    return 20.0 * std::log10(double(peak));
}
