#include "limiter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

Limiter::Limiter(double ceiling, int lookahead, int release)
    : _ceiling(ceiling)
    , _lookahead(std::max(1, lookahead))
    , _release(std::max(1, release))
{
}

void Limiter::process(StereoBuffer &audio) const
{
    const std::size_t size = audio.size();
    const std::size_t window = std::size_t(_lookahead);
    if (size == 0)
        return;
    // The gain each sample alone needs, then the lowest of the coming window (a sliding
    // minimum over [n, n + window)), so that the gain is down before the peak arrives.
    std::vector<double> need(size);
    for (std::size_t n = 0; n < size; ++n) {
        const double peak = std::max(std::abs(audio.left[n]), std::abs(audio.right[n]));
        need[n] = peak > _ceiling ? _ceiling / peak : 1.0;
    }
    std::vector<double> held(size);
    std::deque<std::size_t> lowest;
    for (std::size_t n = size; n-- > 0;) {
        while (!lowest.empty() && need[lowest.back()] >= need[n])
            lowest.pop_back();
        lowest.push_back(n);
        while (lowest.front() >= n + window)
            lowest.pop_front();
        held[n] = need[lowest.front()];
    }
    // Recover slowly, never rising above what is held, then average over the window: every
    // value averaged for sample n holds the need of n, so the mean never exceeds it.
    const double recovery = 1.0 - std::exp(-1.0 / _release);
    double gain = held[0];
    for (std::size_t n = 0; n < size; ++n) {
        gain = std::min(held[n], gain + (1.0 - gain) * recovery);
        held[n] = gain;
    }
    double sum = held[0] * double(window);
    for (std::size_t n = 0; n < size; ++n) {
        sum += held[n] - (n >= window ? held[n - window] : held[0]);
        const double smooth = std::min(sum / double(window), need[n]);
        audio.left[n] = float(audio.left[n] * smooth);
        audio.right[n] = float(audio.right[n] * smooth);
    }
}
