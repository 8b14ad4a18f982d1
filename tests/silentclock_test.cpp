// The clock of a production without music under invented time: every case gives the
// operations and the moments they come, and reads the position and the state where a
// picture would.

#include "music/silentclock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TimePoint = SilentClock::TimePoint;
using State = SilentClock::State;
// Marks a step whose position is not checked. Zero could not serve, as it is a position many steps
// expect; NaN differs even from itself, so it has to be found with isnan.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// Turns seconds since an arbitrary zero into a time point. The cast cuts off what is finer than
// one tick of the clock, which is one reason why positions are compared with a tolerance.
TimePoint at(double seconds)
{
    return TimePoint{} + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

enum class Op { Read, Play, Pause, Resume, Toggle, Seek, Reset };

// One operation at a moment, and what is read right after it.
struct Step
{
    // Seconds since the case began, not since the step before. Steps may share a moment: an
    // operation at 3.0 can follow a read at 3.0.
    double time;
    Op op;
    double value = 0.0; // Play, Seek: seconds
    double expect = None;
    // Left empty, the state is not checked at this step.
    std::optional<State> state = std::nullopt;
};

struct Case
{
    std::string name;
    // In seconds, like all times here.
    double length;
    bool loop;
    std::vector<Step> steps;
};

// Plays all steps of a case on one clock, so each step starts from what the earlier ones left
// behind, and a wrong step can make later ones fail too. The trace names the case and the step,
// counted from 0.
void run(const Case &c)
{
    SilentClock clock(c.length, c.loop, at(0.0));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        SCOPED_TRACE(c.name + ", step " + std::to_string(i) + " at " + std::to_string(step.time) + " s");
        // The operation and both reads after it use this same moment, so a play from 6.5 must read
        // exactly 6.5 and not a little more.
        const TimePoint now = at(step.time);
        switch (step.op) {
        case Op::Read: break;
        case Op::Play: clock.play(step.value, now); break;
        case Op::Pause: clock.pause(now); break;
        case Op::Resume: clock.resume(now); break;
        case Op::Toggle: clock.togglePause(now); break;
        case Op::Seek: clock.seek(step.value, now); break;
        case Op::Reset: clock.reset(now); break;
        }
        if (!std::isnan(step.expect)) {
            EXPECT_NEAR(clock.position(now), step.expect, 1e-9);
        }
        if (step.state) {
            EXPECT_EQ(clock.state(now), *step.state);
        }
    }
}

constexpr State Stopped = State::Stopped;
constexpr State Playing = State::Playing;
constexpr State Paused = State::Paused;
constexpr State Ended = State::Ended;

} // namespace

TEST(SilentClockTest, RunsThroughEveryOperationByTheMusicsRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each step gives time, operation, value, expected position and expected state; operations
    // that take no value carry a 0 in its place. Where the end falls follows from the numbers: a
    // play from 9.0 at 0 s in a length of 10 reads 9.999 and Playing at 0.999 s, and 10.0 and
    // Ended at exactly 1.0 s. With a loop of 1 s, the read at 7.5 s gives 0.5, what is left after
    // seven whole rounds.
    const std::vector<Case> cases = {
        {"stands at zero before the first play; pause and resume do nothing", 10.0, false,
         {{0.0, Op::Read, 0, 0.0, Stopped}, {5.0, Op::Pause, 0, 0.0, Stopped}, {6.0, Op::Resume, 0, 0.0, Stopped},
          {7.0, Op::Toggle, 0, 0.0, Stopped}}},
        {"a seek before the first play moves the picture and nothing else", 10.0, false,
         {{1.0, Op::Seek, 4.25, 4.25, Stopped}, {3.0, Op::Read, 0, 4.25, Stopped}}},
        {"play runs in real time from where it starts", 10.0, false,
         {{1.0, Op::Play, 0.0, 0.0, Playing}, {1.25, Op::Read, 0, 0.25}, {3.0, Op::Read, 0, 2.0, Playing},
          {3.0, Op::Play, 6.5, 6.5}, {3.5, Op::Read, 0, 7.0}}},
        {"plays and seeks are clamped to the length; a seek to nowhere is ignored", 10.0, false,
         {{0.0, Op::Play, -3.0, 0.0, Playing}, {1.0, Op::Seek, 99.0, 10.0, Ended}, {2.0, Op::Seek, nan, 10.0, Ended},
          {2.0, Op::Play, nan, 10.0, Ended}}},
        {"pause stands still, resume goes on from there", 10.0, false,
         {{0.0, Op::Play, 0.0}, {2.0, Op::Pause, 0, 2.0, Paused}, {9.0, Op::Read, 0, 2.0, Paused},
          {9.0, Op::Resume, 0, 2.0, Playing}, {9.5, Op::Read, 0, 2.5}}},
        {"toggle pauses what plays and resumes what is paused", 10.0, false,
         {{0.0, Op::Play, 0.0}, {1.0, Op::Toggle, 0, 1.0, Paused}, {4.0, Op::Toggle, 0, 1.0, Playing},
          {5.0, Op::Read, 0, 2.0, Playing}}},
        {"a seek while playing jumps and plays on, back or forth", 10.0, false,
         {{0.0, Op::Play, 0.0}, {5.0, Op::Seek, 2.0, 2.0, Playing}, {5.5, Op::Read, 0, 2.5},
          {5.5, Op::Seek, 8.0, 8.0, Playing}, {6.0, Op::Read, 0, 8.5}}},
        {"a seek while paused stays paused", 10.0, false,
         {{0.0, Op::Play, 0.0}, {1.0, Op::Pause, 0, 1.0}, {2.0, Op::Seek, 7.0, 7.0, Paused},
          {4.0, Op::Read, 0, 7.0, Paused}, {4.0, Op::Resume, 0, 7.0, Playing}, {5.0, Op::Read, 0, 8.0}}},
        {"reset plays from the start; paused, it goes back and stays paused", 10.0, false,
         {{0.0, Op::Reset, 0, 0.0, Playing}, {4.0, Op::Reset, 0, 0.0, Playing}, {5.0, Op::Pause, 0, 1.0},
          {6.0, Op::Reset, 0, 0.0, Paused}, {8.0, Op::Read, 0, 0.0, Paused}}},
        {"the end without loop: the clock stops at the length and says it ended", 10.0, false,
         {{0.0, Op::Play, 9.0}, {0.999, Op::Read, 0, 9.999, Playing}, {1.0, Op::Read, 0, 10.0, Ended},
          {30.0, Op::Read, 0, 10.0, Ended}}},
        {"after the end a seek plays from the new place", 10.0, false,
         {{0.0, Op::Play, 9.5}, {2.0, Op::Seek, 3.0, 3.0, Playing}, {3.0, Op::Read, 0, 4.0, Playing}}},
        {"after the end resume and toggle play from the start", 10.0, false,
         {{0.0, Op::Play, 9.5}, {2.0, Op::Resume, 0, 0.0, Playing}, {3.0, Op::Read, 0, 1.0},
          {3.0, Op::Seek, 9.0, 9.0}, {5.0, Op::Toggle, 0, 0.0, Playing}}},
        {"paused after the end, a seek moves only the picture until resume plays from there", 10.0, false,
         {{0.0, Op::Play, 9.5}, {2.0, Op::Pause, 0, 10.0, Paused}, {3.0, Op::Seek, 4.0, 4.0, Paused},
          {5.0, Op::Read, 0, 4.0, Paused}, {5.0, Op::Resume, 0, 4.0, Playing}, {6.0, Op::Read, 0, 5.0}}},
        {"paused at the very end, resume plays from the start", 10.0, false,
         {{0.0, Op::Play, 0.0}, {1.0, Op::Pause, 0, 1.0}, {1.0, Op::Seek, 10.0, 10.0, Paused},
          {2.0, Op::Resume, 0, 0.0, Playing}}},
        {"with loop, the end is the start again and it never ends", 1.0, true,
         {{0.0, Op::Play, 0.0}, {0.99, Op::Read, 0, 0.99}, {1.05, Op::Read, 0, 0.05, Playing},
          {7.5, Op::Read, 0, 0.5, Playing}, {7.5, Op::Pause, 0, 0.5, Paused}, {9.0, Op::Read, 0, 0.5, Paused},
          {9.0, Op::Resume, 0, 0.5, Playing}}},
    };
    for (const Case &c : cases)
        run(c);
}

TEST(SilentClockTest, TellsTheTimeToItsEnd)
{
    SilentClock clock(10.0, false, at(0.0));
    EXPECT_FALSE(clock.secondsToEnd(at(0.0))) << "stopped";
    // From 4.0 at 1 s the clock is at 5.0 at 2 s, with 5 s to go, and reaches 10.0 at exactly 7 s.
    // At that moment the answer is empty rather than zero.
    clock.play(4.0, at(1.0));
    // An empty answer becomes -1.0 and fails the comparison with a readable number instead of
    // throwing.
    EXPECT_NEAR(clock.secondsToEnd(at(2.0)).value_or(-1.0), 5.0, 1e-9);
    EXPECT_FALSE(clock.secondsToEnd(at(7.0))) << "at the end already";
    // The seek sets the ended clock running again, so the pause comes at 2.0, well inside the
    // length. The empty answer that follows is therefore due to the pause and not to the end.
    clock.seek(1.0, at(7.0));
    clock.pause(at(8.0));
    EXPECT_FALSE(clock.secondsToEnd(at(8.0))) << "paused";

    SilentClock loop(10.0, true, at(0.0));
    loop.play(0.0, at(0.0));
    // At 3 s the current round still has 7 s left, but that is not an end.
    EXPECT_FALSE(loop.secondsToEnd(at(3.0))) << "a loop has no end";
}

// Read at random moments 240 times a second for ten minutes, through the loop's restarts,
// the clock moves exactly with time and never goes back but at a restart.
TEST(SilentClockTest, MovesExactlyWithTimeAndNeverBack)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        // Ten minutes hold sixteen restarts of this length when looping. Without loop, the clock
        // reaches its end after 37.3 s and has to stay there for the rest of the reads.
        const double length = 37.3;
        SilentClock clock(length, loop, at(0.0));
        clock.play(0.0, at(0.0));
        // The fixed seed makes a failure repeat at the same moments on the next run.
        std::mt19937 random(7);
        // The shift stays below one step of the loop, so the moments read are irregular but still
        // in order.
        std::uniform_real_distribution<double> jitter(0.0, 1.0 / 240.0);
        double previous = 0.0;
        double previousTime = 0.0;
        for (double t = 0.0; t < 600.0; t += 1.0 / 240.0) {
            const double time = t + jitter(random);
            const double position = clock.position(at(time));
            // At 40 s the loop is 2.7 s into its second round, while the clock without loop stands
            // at 37.3.
            const double expected = loop ? std::fmod(time, length) : std::min(time, length);
            ASSERT_NEAR(position, expected, 1e-6) << "at " << time;
            // The quotient rounded down counts the finished rounds: 37.2 s gives 0 and 37.4 s
            // gives 1, so a restart lies between them and the position may fall.
            const bool restarted = loop && std::floor(time / length) != std::floor(previousTime / length);
            if (!restarted) {
                ASSERT_GE(position, previous) << "at " << time;
            }
            // Updated after a restart as well, so that the next read is compared with the new, low
            // position.
            previous = position;
            previousTime = time;
        }
        EXPECT_EQ(clock.state(at(600.0)), loop ? State::Playing : State::Ended);
    }
}

TEST(SilentClockTest, ReadsTheLengthFromTheSettings)
{
    // The folder and the file in it are deleted when this object goes out of scope.
    QTemporaryDir folder;
    const auto ini = std::filesystem::path(folder.path().toStdString()) / "production.ini";
    // Has to come before the first write below, while the file does not exist yet.
    EXPECT_EQ(SilentClock::readLength(ini), SilentClock::DefaultLength) << "no file";

    struct Good
    {
        const char *text;
        double length;
    };
    // A file without the key gives 60 s instead of an error. Spaces around the equals sign and a
    // [General] heading make no difference, and very short lengths are accepted.
    for (const Good &c : {Good{"bpm=140\n", 60.0}, Good{"length=75\n", 75.0}, Good{"length = 2.5\n", 2.5},
                          Good{"[General]\nlength=600\n", 600.0}, Good{"length=0.001\n", 0.001}}) {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // readLength opens the file. Truncating removes the previous row's text.
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_DOUBLE_EQ(SilentClock::readLength(ini), c.length) << c.text;
    }

    // The last two begin with a valid number, so reading only the leading digits would wrongly
    // accept them. Infinity and NaN are refused although many number parsers take them.
    for (const char *text : {"length=0\n", "length=-60\n", "length=long\n", "length=\n", "length=inf\n",
                             "length=nan\n", "length=1,5\n", "length=1:30\n"}) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
        try {
            SilentClock::readLength(ini);
            // Reached only when readLength returned normally.
            ADD_FAILURE() << "no exception for " << text;
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the file's path and the key.
            EXPECT_EQ(message.rfind(ini.string() + ": length \"", 0), 0u) << message;
            EXPECT_NE(message.find("is not a positive number"), std::string::npos) << message;
        }
    }
}
