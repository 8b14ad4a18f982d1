/*
 * Reduces decoded music once to a list of peak levels, one per equal span of time, from which
 * columns() answers for any width without going back to the samples.
 */
#include "music/waveform.h"

#include "music/musicsamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

Waveform::Waveform(const MusicSamples &music)
    : _duration(music.duration())
{
    const std::vector<float> &samples = music.samples();
    // Below 40.96 seconds the minimum decides: 30 s would give 3000 spans and gets 4096, while 180
    // s gets 18000.
    const std::size_t spans = std::max<std::size_t>(
        MinimumSpans, std::size_t(std::ceil(_duration * SpansPerSecond)));
    _levels.assign(spans, 0.0f);
    if (samples.empty())
        return;
    // Span s holds the samples [s * n / spans, (s + 1) * n / spans): every sample in one span.
    const std::uint64_t count = samples.size();
    for (std::size_t span = 0; span < spans; ++span) {
        // With fewer samples than spans, some spans have from equal to to and keep level 0.
        const std::size_t from = std::size_t(std::uint64_t(span) * count / spans);
        const std::size_t to = std::size_t(std::uint64_t(span + 1) * count / spans);
        float peak = 0.0f;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        _levels[span] = std::min(peak, 1.0f);
    }
}

Waveform::Waveform(std::vector<float> levels, double duration)
    : _levels(std::move(levels))
    , _duration(duration)
{
}

std::vector<float> Waveform::columns(int count) const
{
    std::vector<float> result(std::size_t(std::max(count, 0)), 0.0f);
    const std::size_t spans = _levels.size();
    if (spans == 0)
        return result;
    for (std::size_t column = 0; column < result.size(); ++column) {
        // With 10 spans and 4 columns, column 1 takes spans 2 to 4. With more columns than spans,
        // from + 1 still gives each column one span, so neighbours repeat it.
        std::size_t from = column * spans / result.size();
        const std::size_t to = std::max(from + 1, (column + 1) * spans / result.size());
        float peak = 0.0f;
        for (; from < to && from < spans; ++from)
            peak = std::max(peak, _levels[from]);
        result[column] = peak;
    }
    return result;
}
