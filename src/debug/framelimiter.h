#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

// Keeps a render loop at no more than a given number of passes per second and measures
// the rate it actually achieves. Deadlines lie on a fixed grid of 1/fps from the last
// synchronisation, so rounding never accumulates into drift. Waiting sleeps until
// shortly before the deadline and spins the rest, because a sleep alone wakes up too
// late (SDL_Delay's whole milliseconds would make 60 fps into 62.5). A pass that runs
// more than a frame late moves the grid instead of letting the loop burst to catch up.
class FrameLimiter
{
public:
    // The rate estimate averages the intervals between this many most recent passes.
    static constexpr std::size_t RateWindow = 60;

    explicit FrameLimiter(double fps);

    // Returns at the pass's deadline (never before it), or at once when the pass overran.
    void wait();
    // Passes per second over the most recent passes; 0 until two passes have been made.
    double rate() const;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadline() const;
    void sleepUntil(Clock::time_point deadline);

    double _fps;
    Clock::duration _period;
    // The grid: deadline n is _epoch + n/fps, computed afresh each time.
    Clock::time_point _epoch;
    std::int64_t _frame = 1;

    // How late sleeps wake up here, learned as they happen: a running mean and mean
    // deviation in nanoseconds. The spin before a deadline is only as long as needed.
    double _lateMean;
    double _lateDeviation;

    // When the last passes returned, as a ring.
    std::array<Clock::time_point, RateWindow + 1> _passes{};
    std::size_t _passCount = 0;
};
