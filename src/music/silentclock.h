#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

// The clock of a production without music: what the music's engine and its smooth clock
// are for a production with music, kept on the steady clock alone for the production's
// length, with no audio device. It plays, pauses, seeks, loops and ends by the music's
// rules (Track tells them): Stopped before the first play, with seek moving only the
// picture; Ended once it reaches its length without loop, where a seek plays from the new
// place and resume plays from the start; paused after the end, a seek moves only the
// picture until resume plays from there.
//
// It runs at exactly the steady clock's rate, so its readings are as smooth as the clock
// is, and never go back without a seek, a play or the loop's restart. Like SmoothClock it
// holds no lock and reads no clock: every call is given the current time. The end is
// noticed when the time is next given, by any call; its owner (Track) serialises them.
class SilentClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class State { Stopped, Playing, Paused, Ended };

    // A production without music runs this long when production.ini says nothing.
    static constexpr double DefaultLength = 60.0;

    // production.ini's "length" in seconds (a positive number), DefaultLength without the
    // file or the key. Throws std::runtime_error naming the file and the key of a value
    // that is not one, or naming the file when it cannot be read.
    static double readLength(const std::filesystem::path &ini);

    // length must be positive; with loop, positions wrap at it, without, they stop there.
    SilentClock(double length, bool loop, TimePoint now);

    double length() const { return _length; }
    // Within [0, length] (below length with loop).
    double position(TimePoint now) const;
    State state(TimePoint now) const;
    // While it plays towards its end: the seconds until it gets there. None otherwise
    // (with loop, standing still, or at the end already).
    std::optional<double> secondsToEnd(TimePoint now) const;

    // Plays from seconds (clamped to the length), whatever the state.
    void play(double seconds, TimePoint now);
    void pause(TimePoint now);
    void resume(TimePoint now);
    void togglePause(TimePoint now);
    void seek(double seconds, TimePoint now);
    // Paused, back to the start and still paused; otherwise plays from the start.
    void reset(TimePoint now);

private:
    // The state as it is at now: playing past the end has ended.
    void _settle(TimePoint now);
    bool _reachedEnd(TimePoint now) const;
    double _unwrapped(TimePoint now) const;

    double _length;
    bool _loop;
    State _state = State::Stopped;
    double _anchor = 0.0;     // the position at _anchorTime, loop restarts not wrapped
    TimePoint _anchorTime;    // while playing, the position runs on from here
};
