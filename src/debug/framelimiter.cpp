#include "debug/framelimiter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {
// The spin before a deadline covers how late a sleep usually wakes up: Linux adds at
// least its 50 µs timer slack. A longer spin would not help when the machine is busy
// (a thread waking from sleep is run promptly, a spinning one is pre-empted like any
// other) and would cost 3 % of a core or more.
constexpr std::chrono::nanoseconds MinimumSpin = 50us;
constexpr std::chrono::nanoseconds MaximumSpin = 500us;
// A wake-up held back by other threads' work says little about the next one; capped
// at a millisecond, a few of them do not push the spin to its maximum for long.
constexpr double LatenessCap = 1e6;
// Weight of the newest sleep in the lateness estimate.
constexpr double LearningRate = 1.0 / 16.0;
}

FrameLimiter::FrameLimiter(double fps)
    : _fps(fps), _period(std::chrono::round<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
      _epoch(Clock::now()), _lateMean(100e3), _lateDeviation(100e3)
{
    assert(fps > 0.0);
}

FrameLimiter::Clock::time_point FrameLimiter::deadline() const
{
    return _epoch + std::chrono::round<Clock::duration>(std::chrono::duration<double>(double(_frame) / _fps));
}

void FrameLimiter::wait()
{
    Clock::time_point now = Clock::now();
    if (now - deadline() > _period) {
        // Catching up on the missed deadlines would run the next passes back to back.
        _epoch = now;
        _frame = 0;
    } else {
        sleepUntil(deadline());
        now = Clock::now();
    }
    ++_frame;
    _passes[_passCount % _passes.size()] = now;
    ++_passCount;
}

void FrameLimiter::sleepUntil(Clock::time_point deadline)
{
    const auto spin = std::clamp(std::chrono::nanoseconds(std::llround(_lateMean + 2.0 * _lateDeviation)),
                                 MinimumSpin, MaximumSpin);
    const Clock::time_point wake = deadline - spin;
    if (Clock::now() < wake) {
        std::this_thread::sleep_until(wake);
        const double late = std::min(double(std::chrono::nanoseconds(Clock::now() - wake).count()), LatenessCap);
        _lateMean += (late - _lateMean) * LearningRate;
        _lateDeviation += (std::abs(late - _lateMean) - _lateDeviation) * LearningRate;
    }
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

double FrameLimiter::rate() const
{
    if (_passCount < 2)
        return 0.0;
    const std::size_t count = std::min(_passCount, _passes.size());
    const Clock::time_point newest = _passes[(_passCount - 1) % _passes.size()];
    const Clock::time_point oldest = _passes[(_passCount - count) % _passes.size()];
    const double seconds = std::chrono::duration<double>(newest - oldest).count();
    return seconds > 0.0 ? double(count - 1) / seconds : 0.0;
}
