#include "debug/framelimiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// The checks below hold however late the scheduler runs this thread: every bound is
// taken from the times just before a wait() began and just after it returned, never
// from how long something "should" take.
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Pass
{
    Clock::time_point entry;
    Clock::time_point exit;
};

Pass timedWait(FrameLimiter &limiter)
{
    Pass pass;
    pass.entry = Clock::now();
    limiter.wait();
    pass.exit = Clock::now();
    return pass;
}

std::vector<Pass> run(FrameLimiter &limiter, int count)
{
    std::vector<Pass> passes;
    for (int i = 0; i < count; ++i)
        passes.push_back(timedWait(limiter));
    return passes;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// No more than fps passes per second, in every window: the waits from i to j cannot
// be over sooner than (j - i - 1) frames after wait i began. (One frame is allowed for a
// wait that began late but within a frame of its deadline and so returned at once.)
void expectNoBurst(const std::vector<Pass> &passes, double fps)
{
    const double slack = 1e-6;
    for (std::size_t i = 0; i < passes.size(); ++i)
        for (std::size_t j = i + 1; j < passes.size(); ++j) {
            const double elapsed = seconds(passes[j].exit - passes[i].entry);
            ASSERT_GE(elapsed + slack, double(j - i - 1) / fps)
                << "waits " << i << " to " << j << " of " << passes.size();
        }
}
}

TEST(FrameLimiterTest, MakesNoMoreThanFpsPassesInAnyWindow)
{
    // 62.5 fps, what whole-millisecond sleeps give, fails this over 120 passes.
    const double fps = 60.0;
    FrameLimiter limiter(fps);
    expectNoBurst(run(limiter, 120), fps);
}

TEST(FrameLimiterTest, DoesNotBurstToCatchUpAfterAStall)
{
    const double fps = 240.0;
    FrameLimiter limiter(fps);
    std::vector<Pass> passes = run(limiter, 10);
    // A pass that overran by sixty frames, such as a shader compile.
    std::this_thread::sleep_for(250ms);
    const std::vector<Pass> after = run(limiter, 30);
    passes.insert(passes.end(), after.begin(), after.end());
    expectNoBurst(passes, fps);
}

TEST(FrameLimiterTest, RateIsZeroUntilTwoPasses)
{
    FrameLimiter limiter(240.0);
    EXPECT_EQ(limiter.rate(), 0.0);
    limiter.wait();
    EXPECT_EQ(limiter.rate(), 0.0);
    limiter.wait();
    EXPECT_GT(limiter.rate(), 0.0);
}

TEST(FrameLimiterTest, RateMeasuresTheMostRecentPasses)
{
    FrameLimiter limiter(240.0);
    std::vector<Pass> passes = run(limiter, 5);
    // Left out of the estimate once enough passes follow it; an average over the whole
    // run would come out far below the bounds.
    std::this_thread::sleep_for(300ms);
    const std::vector<Pass> after = run(limiter, int(FrameLimiter::RateWindow) + 5);
    passes.insert(passes.end(), after.begin(), after.end());

    // The limiter took its own time stamps somewhere within each of those waits.
    const Pass &last = passes.back();
    const Pass &first = passes[passes.size() - 1 - FrameLimiter::RateWindow];
    const double intervals = double(FrameLimiter::RateWindow);
    const double highest = intervals / seconds(last.entry - first.exit);
    const double lowest = intervals / seconds(last.exit - first.entry);
    EXPECT_GE(limiter.rate(), lowest * (1 - 1e-9));
    EXPECT_LE(limiter.rate(), highest * (1 + 1e-9));
}
