/*
 * Keeps a playback position without sound, computed from an anchor position and the time it was
 * set rather than by ticking. The queries work out from the given time whether the end is reached
 * and store nothing; pause, resume, seek and reset first record it through _settle, then act on
 * the state.
 */
#include "music/silentclock.h"

#include "common/settingsfile.h"

#include <algorithm>
#include <cassert>
#include <cmath>

double SilentClock::readLength(const std::filesystem::path &ini)
{
    return SettingsFile(ini).positiveNumber("length").value_or(DefaultLength);
}

SilentClock::SilentClock(double length, bool loop, TimePoint now)
    : _length(length)
    , _loop(loop)
    , _anchorTime(now)
{
    assert(length > 0.0);
}

double SilentClock::position(TimePoint now) const
{
    const double unwrapped = _unwrapped(now);
    // With a length of 10, 23 unwrapped seconds give 3; the max keeps a time before the anchor
    // from giving a negative remainder.
    if (_loop)
        return std::fmod(std::max(unwrapped, 0.0), _length);
    return std::clamp(unwrapped, 0.0, _length);
}

SilentClock::State SilentClock::state(TimePoint now) const
{
    return _reachedEnd(now) ? State::Ended : _state;
}

std::optional<double> SilentClock::secondsToEnd(TimePoint now) const
{
    if (_state != State::Playing || _loop || _reachedEnd(now))
        return std::nullopt;
    return _length - _unwrapped(now);
}

void SilentClock::play(double seconds, TimePoint now)
{
    // NaN would pass through the clamp and spoil the positions computed from the anchor.
    if (std::isnan(seconds))
        return;
    _state = State::Playing;
    _anchor = std::clamp(seconds, 0.0, _length);
    _anchorTime = now;
}

void SilentClock::pause(TimePoint now)
{
    _settle(now);
    if (_state != State::Playing && _state != State::Ended)
        return;
    // Taken before the state changes: once Paused, position() would ignore the time played since
    // the old anchor.
    _anchor = position(now);
    _anchorTime = now;
    _state = State::Paused;
}

// At the end, and paused there, resuming plays from the start: there is nothing left.
void SilentClock::resume(TimePoint now)
{
    _settle(now);
    if (_state == State::Ended || (_state == State::Paused && _anchor >= _length))
        play(0.0, now);
    else if (_state == State::Paused)
        play(_anchor, now);
}

void SilentClock::togglePause(TimePoint now)
{
    if (state(now) == State::Playing)
        pause(now);
    else
        resume(now);
}

// As with the music: a seek plays from the new place unless the clock stands still by
// choice (paused, or not started yet).
void SilentClock::seek(double seconds, TimePoint now)
{
    if (std::isnan(seconds))
        return;
    _settle(now);
    // Ended is not held here, so a seek after the end plays again.
    if (_state == State::Stopped || _state == State::Paused) {
        _anchor = std::clamp(seconds, 0.0, _length);
        _anchorTime = now;
    } else {
        play(seconds, now);
    }
}

void SilentClock::reset(TimePoint now)
{
    _settle(now);
    // Seeking keeps a paused clock paused at the start; the other states begin playing.
    if (_state == State::Paused)
        seek(0.0, now);
    else
        play(0.0, now);
}

void SilentClock::_settle(TimePoint now)
{
    if (!_reachedEnd(now))
        return;
    _state = State::Ended;
    _anchor = _length;
    _anchorTime = now;
}

bool SilentClock::_reachedEnd(TimePoint now) const
{
    return _state == State::Playing && !_loop && _unwrapped(now) >= _length;
}

double SilentClock::_unwrapped(TimePoint now) const
{
    // Outside Playing the anchor is the position, however much time passes.
    if (_state != State::Playing)
        return _anchor;
    return _anchor + std::chrono::duration<double>(now - _anchorTime).count();
}
