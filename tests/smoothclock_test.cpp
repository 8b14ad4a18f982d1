// The music's smoothed clock under invented time: every case gives the engine's reports
// and the moments they come, and reads the clock where a picture would.

#include "music/smoothclock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using TimePoint = SmoothClock::TimePoint;
// About 46.4 ms.
constexpr double Buffer = 2048.0 / 44100.0; // one buffer of the engine, as the device mixes them
// Marks a step without an expected position; NaN never equals anything, so the check uses isnan.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// Seconds since an arbitrary zero that all steps of a case share, cut to whole ticks of the clock.
TimePoint at(double seconds)
{
    return TimePoint{} + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

enum class Op { Read, Play, Pause, Resume, Seek, Stop, Mixed, Ended };

// One event at a moment; expect, when given, is the position read right after it.
struct Step
{
    // Seconds since the case began, not since the step before.
    double time;
    Op op;
    double value = 0.0;   // Play/Seek: seconds; Pause/Mixed/Ended: the engine's position
    double expect = None;
};

struct Case
{
    std::string name;
    double duration;
    bool loop;
    std::vector<Step> steps;
};

// Plays a case's steps in order on one clock, so each builds on the state the earlier ones left.
// The position is read at the same moment as the operation, which shows whether the operation
// itself made the picture jump.
void run(const Case &c)
{
    SmoothClock clock(c.duration, c.loop, at(0.0));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        SCOPED_TRACE(c.name + ", step " + std::to_string(i) + " at " + std::to_string(step.time) + " s");
        const TimePoint now = at(step.time);
        bool ended = false;
        switch (step.op) {
        case Op::Read: break;
        case Op::Play: clock.play(step.value, now); break;
        case Op::Pause: clock.pause(step.value, now); break;
        case Op::Resume: clock.resume(now); break;
        case Op::Seek: clock.seek(step.value, now); break;
        case Op::Stop: clock.stop(now); break;
        // The second argument tells whether the engine goes on playing: true here, false for
        // Ended. Both hand in the engine's position and the length of one buffer.
        case Op::Mixed: ended = clock.bufferMixed(step.value, true, Buffer, now); break;
        case Op::Ended:
            ended = clock.bufferMixed(step.value, false, Buffer, now);
            EXPECT_EQ(ended, !c.loop) << "the end is told only without loop";
            break;
        }
        // Only the engine's last report may announce the end. An ordinary buffer must not, even
        // one that arrives at the full length after the end.
        if (step.op != Op::Ended) {
            EXPECT_FALSE(ended);
        }
        if (!std::isnan(step.expect)) {
            EXPECT_NEAR(clock.position(now), step.expect, 1e-9);
        }
    }
}

TEST(SmoothClockTest, FollowsTheEngineThroughEveryOperation)
{
    // The engine reports the end of the buffer it just mixed; that buffer sounds from now
    // on, so what is heard is one buffer earlier.
    const double b = Buffer;
    // A buffer reported at 0.1 s with the position 6.5 + b means that 6.5 is heard at 0.1 s, so
    // 7.0 is due at 0.6 s. When the engine lags, the clock holds: at 2.0 with 1.5 heard it stands
    // still, and at 3.0 s, with 2.2 heard, it is 0.2 behind and catches up at 1 + MaxSlew times
    // real time instead of jumping. A lead of 0.5 is jumped at once. A position of -1.0 stands for
    // a decoder that knows none; the clock then runs from that report on.
    const std::vector<Case> cases = {
        {"stands at zero before the first play", 10.0, false,
         {{0.0, Op::Read, 0, 0.0}, {5.0, Op::Read, 0, 0.0}, {6.0, Op::Mixed, 3.0, 0.0}}},
        {"a seek before the first play moves the picture and nothing else", 10.0, false,
         {{1.0, Op::Seek, 4.25, 4.25}, {3.0, Op::Read, 0, 4.25}, {3.0, Op::Mixed, 1.0, 4.25}}},
        {"play stands at its start until the first buffer, then runs in real time", 10.0, false,
         {{1.0, Op::Seek, 4.0, 4.0}, {2.0, Op::Play, 0.0, 0.0}, {2.3, Op::Read, 0, 0.0},
          {2.3, Op::Mixed, b, 0.0}, {2.4, Op::Read, 0, 0.1}, {3.3, Op::Read, 0, 1.0}}},
        {"play from a place starts there", 10.0, false,
         {{0.0, Op::Play, 6.5, 6.5}, {0.1, Op::Mixed, 6.5 + b, 6.5}, {0.6, Op::Read, 0, 7.0}}},
        {"an engine far ahead is jumped to", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {1.0, Op::Mixed, 1.5 + b, 1.5}, {1.5, Op::Read, 0, 2.0}}},
        {"an engine far behind is waited for, never stepped back to", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {2.0, Op::Mixed, 1.5 + b, 2.0}, {2.5, Op::Read, 0, 2.0},
          {3.0, Op::Mixed, 2.2 + b, 2.0}, {3.5, Op::Read, 0, 2.0 + 0.5 * (1.0 + SmoothClock::MaxSlew)}}},
        {"pause stops where the sound stops: the end of the buffers mixed", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {2.0, Op::Pause, 2.0 + b, 2.0 + b},
          {9.0, Op::Read, 0, 2.0 + b}, {9.0, Op::Mixed, 5.0, 2.0 + b}}},
        {"pause never steps back to an engine behind the clock", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {2.0, Op::Pause, 1.9, 2.0}, {3.0, Op::Read, 0, 2.0}}},
        {"resume stays put until the first buffer after it", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {1.0, Op::Pause, 1.0, 1.0}, {5.0, Op::Resume, 0, 1.0},
          {5.2, Op::Read, 0, 1.0}, {5.2, Op::Mixed, 1.0 + b, 1.0}, {5.7, Op::Read, 0, 1.5}}},
        {"a seek jumps at once, back or forth, and waits for the engine while playing", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {5.0, Op::Seek, 2.0, 2.0}, {5.1, Op::Read, 0, 2.0},
          {5.1, Op::Mixed, 2.0 + b, 2.0}, {5.6, Op::Read, 0, 2.5}, {5.6, Op::Seek, 8.0, 8.0}}},
        {"a seek while paused stays paused", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {1.0, Op::Pause, 1.0, 1.0}, {2.0, Op::Seek, 7.0, 7.0},
          {4.0, Op::Read, 0, 7.0}, {4.0, Op::Mixed, 7.5, 7.0}}},
        {"reset is a play from zero, from anywhere", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {4.0, Op::Play, 0.0, 0.0}, {4.0, Op::Mixed, b, 0.0},
          {4.25, Op::Read, 0, 0.25}}},
        {"the end without loop: the clock runs on to the end and stays there", 10.0, false,
         {{0.0, Op::Play, 9.0}, {0.0, Op::Mixed, 9.0 + b, 9.0}, {0.9, Op::Ended, 10.0, 9.9},
          {0.95, Op::Read, 0, 9.95}, {1.0, Op::Read, 0, 10.0}, {30.0, Op::Read, 0, 10.0},
          {31.0, Op::Mixed, 10.0, 10.0}}},
        {"the end of a file cut short stays where the decoder stopped", 10.0, false,
         {{0.0, Op::Play, 5.0}, {0.0, Op::Mixed, 5.0 + b, 5.0}, {0.9, Op::Ended, 6.0, 5.9}, {2.0, Op::Read, 0, 6.0}}},
        {"after the end, play starts again from zero", 10.0, false,
         {{0.0, Op::Play, 9.5}, {0.0, Op::Mixed, 9.5 + b, 9.5}, {0.5, Op::Ended, 10.0}, {2.0, Op::Read, 0, 10.0},
          {2.0, Op::Play, 0.0, 0.0}, {2.0, Op::Mixed, b, 0.0}, {3.0, Op::Read, 0, 1.0}}},
        {"the loop's restart shows at once", 1.0, true,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {0.9, Op::Mixed, 0.9 + b, 0.9}, {0.99, Op::Read, 0, 0.99},
          {1.0, Op::Mixed, 0.0 + b}, {1.05, Op::Read, 0, 0.05}, {1.1, Op::Mixed, 0.1 + b, 0.1},
          {1.5, Op::Read, 0, 0.5}}},
        {"a loop the engine stops stands still", 1.0, true,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {0.5, Op::Ended, 0.5, 0.5}, {2.0, Op::Read, 0, 0.5}}},
        {"another track taking the engine stops this clock", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.0, Op::Mixed, b, 0.0}, {3.0, Op::Stop, 0, 3.0}, {4.0, Op::Read, 0, 3.0},
          {4.0, Op::Mixed, 4.0, 3.0}}},
        {"a decoder without positions runs in real time", 10.0, false,
         {{0.0, Op::Play, 0.0}, {0.5, Op::Mixed, -1.0, 0.0}, {1.5, Op::Read, 0, 1.0}}},
    };
    for (const Case &c : cases)
        run(c);
}

// Engines that run slow, fast, or report with jitter, simulated buffer by buffer over a
// minute: read at 240 Hz, the clock never steps back, stays with the sound, and within
// MaxSlew of real time between buffers.
TEST(SmoothClockTest, NeverBackwardsAndKeepsWithTheEngine)
{
    struct Engine
    {
        const char *name;
        // Below 1 the callbacks come further apart, while each still carries one Buffer of music.
        double speed;   // seconds of music per real second
        double jitter;  // how late each buffer's callback comes, at most, in seconds
    };
    const Engine engines[] = {
        {"exact", 1.0, 0.0}, {"3 % slow", 0.97, 0.0}, {"3 % fast", 1.03, 0.0}, {"jittery", 1.0, 0.02},
        {"slow and jittery", 0.98, 0.03},
    };
    for (const Engine &engine : engines) {
        SCOPED_TRACE(engine.name);
        // Twice as long as the simulated minute, so even the fast engine, at 61.8 s, stays clear
        // of the end, where the clock would stop.
        SmoothClock clock(120.0, false, at(0.0));
        clock.play(0.0, at(0.0));
        // Real time between two callbacks: at a speed of 0.97 the 46.4 ms of music last about 47.9
        // ms.
        const double period = Buffer / engine.speed;
        double previous = 0.0;
        // The largest distance from the sound in either direction, ahead as well as behind.
        double worstLag = 0.0;
        int buffer = 0;
        // Start of a small generator that gives the same delays on every run; its unsigned
        // arithmetic wraps around by definition.
        unsigned seed = 7;
        double nextBuffer = 0.0;
        for (double t = 0.0; t < 60.0; t += 1.0 / 240.0) {
            // Callbacks due by this frame are delivered before the clock is read, each with its
            // own moment. That moment is never later than t, so the clock is not asked about a
            // time before its last report.
            while (nextBuffer <= t) {
                ++buffer;
                // The counter has already moved on, so this is the end of the buffer just mixed:
                // the first report says one Buffer at 0 s, which means that 0.0 is heard then.
                clock.bufferMixed(buffer * Buffer, true, Buffer, at(nextBuffer));
                seed = seed * 1103515245u + 12345u;
                // Counted from the start and not from the last callback, so a late buffer does not
                // delay the ones after it. The delay runs from zero to just under the engine's
                // jitter.
                nextBuffer = buffer * period + engine.jitter * double(seed % 1000) / 1000.0;
            }
            const double position = clock.position(at(t));
            ASSERT_GE(position, previous) << "stepped back at " << t;
            // The first two seconds are left for the clock to settle on the engine; in them only
            // the order of the positions is checked.
            if (t > 2.0) {
                // What the engine has sounded by now: 9.7 s of music after 10 s at a speed of
                // 0.97.
                const double heard = t * engine.speed;
                worstLag = std::max(worstLag, std::abs(position - heard));
                // The largest step allowed for one frame of 1/240 s, with a little room for
                // rounding. A jump to catch up with the engine would break it.
                EXPECT_LE(position - previous, (1.0 + SmoothClock::MaxSlew) / 240.0 + 1e-9) << "too fast at " << t;
            }
            previous = position;
        }
        // One buffer, the latest a callback may come, and 10 ms to spare: about 56 ms for the
        // exact engine and 76 ms for the jittery one.
        EXPECT_LT(worstLag, Buffer + engine.jitter + 0.01);
    }
}

} // namespace
