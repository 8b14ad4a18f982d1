#include "music/smoothclock.h"

#include <algorithm>
#include <cmath>

namespace {

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

SmoothClock::SmoothClock(double duration, bool loop, TimePoint now)
    : _duration(duration)
    , _loop(loop)
    , _anchorTime(now)
    , _limit(duration)
{
}

double SmoothClock::position(TimePoint now) const
{
    return _shown(_unwrapped(now));
}

void SmoothClock::play(double seconds, TimePoint now)
{
    _running = true;
    seek(seconds, now);
}

void SmoothClock::pause(double engine, TimePoint now)
{
    double at = _unwrapped(now);
    if (_running && engine >= 0.0)
        at = std::max(at, _engineUnwrapped(engine));
    _anchorAt(at, now, 0.0);
    _running = false;
    _waiting = false;
}

void SmoothClock::resume(TimePoint now)
{
    _anchorAt(_unwrapped(now), now, 0.0);
    _running = true;
    _waiting = true;
}

void SmoothClock::seek(double seconds, TimePoint now)
{
    _limit = _duration;
    _passStart = 0.0;
    _lastEngine = seconds;
    _anchorAt(seconds, now, 0.0);
    _waiting = _running;
}

void SmoothClock::stop(TimePoint now)
{
    _anchorAt(_unwrapped(now), now, 0.0);
    _running = false;
    _waiting = false;
}

// The engine's position is the end of the buffer just mixed; that buffer starts to sound
// now, so the position heard is one buffer earlier. SDL does not report the output
// latency of the device beyond its buffer, so nothing more can be compensated.
bool SmoothClock::bufferMixed(double engine, bool playing, double bufferSeconds, TimePoint now)
{
    if (!_running)
        return false;
    const double current = _unwrapped(now);

    if (!playing) {
        _running = false;
        _waiting = false;
        if (_loop) {
            _anchorAt(current, now, 0.0);
            return false;
        }
        // The clock runs on to where the decoder stopped (the end of the music, unless the
        // file was cut short) and stays there.
        _limit = std::max(std::min(current, _limit), std::min(engine, _duration));
        _anchorAt(std::min(current, _limit), now, 1.0);
        return true;
    }
    if (engine < 0.0) {
        // No position from this decoder: run on in real time.
        _anchorAt(current, now, 1.0);
        _waiting = false;
        return false;
    }
    if (engine < _lastEngine)
        _passStart += _duration;
    _lastEngine = engine;
    const double heard = _passStart + engine - bufferSeconds;

    if (_waiting) {
        _waiting = false;
        _anchorAt(std::max(current, heard), now, 1.0 + _drift);
        return false;
    }
    const double error = heard - current;
    if (error > SnapLimit) {
        _anchorAt(heard, now, 1.0 + _drift);
    } else if (error < -SnapLimit) {
        _anchorAt(current, now, 0.0);
    } else {
        const double correction = _drift + error / CorrectionTime;
        if (std::abs(correction) < MaxSlew)
            _drift = std::clamp(_drift + error * bufferSeconds * DriftLearning, -MaxSlew, MaxSlew);
        _anchorAt(current, now, 1.0 + std::clamp(correction, -MaxSlew, MaxSlew));
    }
    return false;
}

double SmoothClock::_unwrapped(TimePoint now) const
{
    return _anchor + _rate * seconds(now - _anchorTime);
}

double SmoothClock::_shown(double unwrapped) const
{
    if (_loop)
        return std::fmod(std::max(unwrapped, 0.0), _duration);
    return std::clamp(unwrapped, 0.0, _limit);
}

void SmoothClock::_anchorAt(double unwrapped, TimePoint now, double rate)
{
    _anchor = unwrapped;
    _anchorTime = now;
    _rate = rate;
}

double SmoothClock::_engineUnwrapped(double engine) const
{
    return _passStart + engine + (engine < _lastEngine ? _duration : 0.0);
}
