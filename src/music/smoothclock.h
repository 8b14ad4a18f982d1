#pragma once

#include <chrono>

// The music's position as the picture should show it, between the audio engine's reports.
// The engine's position only moves once per mixed buffer (about 46 ms), which a picture
// drawn at 60 frames per second shows as stutter; this clock runs on the steady clock
// from the moment the latest buffer started to sound and follows the engine by slewing
// its rate gently, so that it never steps backwards on its own. It stands still while the
// music is paused and jumps at once on play, seek, reset and the loop's restart.
//
// It holds no lock and reads no clock: every call is given the current time, so its
// behaviour is the same under a test's invented time as under the real one. Its owner
// (Track) serialises the calls.
class SmoothClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // How the clock follows the engine: its rate is real time corrected by the error
    // (worked off within about CorrectionTime) and by the engine's own drift against the
    // steady clock, learnt from the errors over a few seconds (a driver without hardware,
    // like SDL's dummy, runs a few per cent slow on a busy machine). The rate stays within
    // MaxSlew of real time, a change no picture shows. An engine further ahead than
    // SnapLimit is jumped to; further behind, the clock waits for it.
    static constexpr double CorrectionTime = 0.5;
    static constexpr double DriftLearning = 1.0;
    static constexpr double MaxSlew = 0.05;
    static constexpr double SnapLimit = 0.25;

    // The music's length in seconds; with loop, positions wrap at it, without, they stop there.
    SmoothClock(double duration, bool loop, TimePoint now);

    // The position to show at now: within [0, duration], and without a jump or a seek
    // never below an earlier reading.
    double position(TimePoint now) const;
    double duration() const { return _duration; }
    // Whether the clock waits for the engine's buffers (the music plays).
    bool running() const { return _running; }

    // The engine starts to play from seconds: the clock stands there until its first buffer.
    void play(double seconds, TimePoint now);
    // The engine was paused and reports engine seconds (negative: unknown). The picture
    // stops where the sound stops: at the end of the buffers already mixed.
    void pause(double engine, TimePoint now);
    // The engine resumes: the clock stays where it stopped until the first buffer after it.
    void resume(TimePoint now);
    // The engine jumped to seconds; while it plays, the clock waits there for its next buffer.
    void seek(double seconds, TimePoint now);
    // The engine no longer plays this music (another took it over): stand still here.
    void stop(TimePoint now);

    // The engine has just mixed a buffer of bufferSeconds and reports engine seconds
    // (negative: this decoder cannot tell) and whether the music still plays. Returns true
    // when the buffer tells that the music has reached its end without loop; the clock
    // then runs on to the end and stays there.
    bool bufferMixed(double engine, bool playing, double bufferSeconds, TimePoint now);

private:
    double _unwrapped(TimePoint now) const;
    double _shown(double unwrapped) const;
    void _anchorAt(double unwrapped, TimePoint now, double rate);
    // The engine's position with the restarts of the loop counted, as the clock counts it.
    double _engineUnwrapped(double engine) const;

    double _duration;
    bool _loop;
    bool _running = false;     // playing: buffers move the clock
    bool _waiting = false;     // playing, but the first buffer after a jump has not been mixed yet
    double _anchor = 0.0;      // the clock's reading at _anchorTime, loop restarts not wrapped
    TimePoint _anchorTime;
    double _rate = 0.0;        // seconds of music per second; 0 while standing still
    double _drift = 0.0;       // how much faster than the steady clock the engine runs
    double _limit;             // without loop, the clock stops here: the end of the music
    double _passStart = 0.0;   // with loop, the clock's reading where the engine's pass began
    double _lastEngine = 0.0;  // the engine's position at the latest buffer
};
