// How steadily the debug player's frame limiter paces a loop, against the whole-
// millisecond SDL_Delay limiter many SDL programs use, measured in the same run.
// Prints the mean rate, the 99th percentile of each interval's distance from 1/60 s,
// and the CPU the limiter itself uses while waiting, as % of one core.
// Usage: framelimiter_bench [seconds per limiter, default 10]

#include "debug/framelimiter.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double Fps = 60.0;

// The common SDL idiom: sleep away what is left of 16 whole milliseconds.
class DelayLimiter
{
public:
    void wait()
    {
        const Uint32 spent = SDL_GetTicks() - _start;
        if (spent < 16)
            SDL_Delay(16 - spent);
        _start = SDL_GetTicks();
    }

private:
    Uint32 _start = SDL_GetTicks();
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A cheap frame: a little arithmetic, well under a millisecond.
double body()
{
    volatile double sum = 0.0;
    for (int i = 0; i < 20000; ++i)
        sum = sum + std::sqrt(double(i));
    return sum;
}

struct Figures
{
    double meanFps;
    double p99DeviationMs;
    double maxDeviationMs;
    double cpuPercent;
    std::size_t frames;
};

template <typename Limiter>
Figures measure(Limiter &limiter, double seconds)
{
    std::vector<Clock::time_point> stamps;
    stamps.reserve(std::size_t(seconds * Fps * 2));
    double waitingCpu = 0.0;
    const Clock::time_point start = Clock::now();
    limiter.wait();
    stamps.push_back(Clock::now());
    while (stamps.back() - start < std::chrono::duration<double>(seconds)) {
        body();
        const double before = threadCpuSeconds();
        limiter.wait();
        waitingCpu += threadCpuSeconds() - before;
        stamps.push_back(Clock::now());
    }

    std::vector<double> deviations;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double interval = std::chrono::duration<double>(stamps[i] - stamps[i - 1]).count();
        deviations.push_back(std::abs(interval - 1.0 / Fps) * 1e3);
    }
    std::sort(deviations.begin(), deviations.end());
    const double wall = std::chrono::duration<double>(stamps.back() - stamps.front()).count();
    return {double(stamps.size() - 1) / wall, deviations[std::size_t(0.99 * double(deviations.size() - 1))],
            deviations.back(), 100.0 * waitingCpu / wall, stamps.size()};
}

void print(const char *name, const Figures &f)
{
    std::printf("%-22s frames %6zu  mean %8.3f fps  p99 |interval-16.667ms| %7.3f ms  max %7.3f ms  cpu %5.2f %%\n",
                name, f.frames, f.meanFps, f.p99DeviationMs, f.maxDeviationMs, f.cpuPercent);
}
}

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (SDL_Init(SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("frame limiter at %.0f fps, %.0f s per limiter, cheap busy body\n", Fps, seconds);

    DelayLimiter baseline;
    const Figures delay = measure(baseline, seconds);
    print("SDL_Delay(16) baseline", delay);

    FrameLimiter limiter(Fps);
    const Figures ours = measure(limiter, seconds);
    print("FrameLimiter", ours);
    std::printf("FrameLimiter rate() at the end: %.3f fps\n", limiter.rate());

    std::printf("ratios FrameLimiter / baseline: |mean-60| %.3f  p99 %.3f  cpu %.3f\n",
                std::abs(ours.meanFps - Fps) / std::abs(delay.meanFps - Fps), ours.p99DeviationMs / delay.p99DeviationMs,
                ours.cpuPercent / delay.cpuPercent);
    std::printf("aims: |mean-60| <= 0.1 fps: %s, p99 <= 1 ms: %s, cpu < 5 %%: %s\n",
                std::abs(ours.meanFps - Fps) <= 0.1 ? "met" : "missed", ours.p99DeviationMs <= 1.0 ? "met" : "missed",
                ours.cpuPercent < 5.0 ? "met" : "missed");
    SDL_Quit();
    return 0;
}
