/*
 * Feeds Shadertoy's rate, time step, channel time and date uniforms. Binding writes the constant
 * rates and stores each slot's locations; setTime() then computes one set of values for the frame,
 * and use() writes them for the slot about to draw. beginBinding() must come first, since it sizes
 * the slots that the other calls index.
 */
#include "render/inputs/shadertoyinput.h"

#include "render/shaderprogram.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

ShadertoyInput::ShadertoyInput(double frameRate, bool fixedTimestep)
    : _frameRate(frameRate)
    , _fixedTimestep(fixedTimestep)
    , _start(std::chrono::system_clock::now())
{
}

// Clears the previous time too, so the first frame after a new binding takes a whole step as its
// delta instead of the gap since the last frame. The input stays inactive until a bound dialect
// has one of its uniforms.
void ShadertoyInput::beginBinding(int count)
{
    _slots.assign(std::size_t(count), Locations{});
    _active = false;
    _previous.reset();
    _seconds = 0.0f;
    _timeDelta = 0.0f;
    _date = {};
}

void ShadertoyInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // A dialect without Shadertoy's inputs leaves their names to the shader, sync tracks.
    const ShaderDialect &dialect = *slot.dialect;
    const Uniform own[] = {Uniform::iFrameRate, Uniform::iSampleRate, Uniform::iTimeDelta, Uniform::iChannelTime,
                           Uniform::iDate};
    if (std::none_of(std::begin(own), std::end(own), [&](Uniform uniform) { return dialect.find(uniform); }))
        return;
    _active = true;
    // Each is looked up by the dialect's name and written once, so a wrong type is named
    // here rather than failing silently in the loop.
    const auto write = [&](Uniform uniform, const auto &value) { return bindUniform(program, slot, uniform, value); };
    write(Uniform::iFrameRate, [this](GLint location) { glUniform1f(location, float(_frameRate)); });
    write(Uniform::iSampleRate, [](GLint location) { glUniform1f(location, SampleRate); });
    Locations &locations = _slots[std::size_t(slot.index)];
    locations.timeDelta = write(Uniform::iTimeDelta, [](GLint location) { glUniform1f(location, 0.0f); });
    locations.channelTime = write(Uniform::iChannelTime, [](GLint location) {
        const GLfloat noTimes[4] = {};
        glUniform1fv(location, 4, noTimes);
    });
    locations.date = write(Uniform::iDate, [](GLint location) { glUniform4f(location, 0.0f, 0.0f, 0.0f, 0.0f); });
    // Kept per slot because two programs may have music on different channels.
    for (int channel = 0; channel < 4; ++channel)
        locations.hearsMusic[std::size_t(channel)] = slot.hearsMusic(channel);
}

void ShadertoyInput::setTime(double seconds)
{
    if (!_active)
        return;
    const double step = 1.0 / _frameRate;
    // At a rate of 60, the first frame's delta is 1/60. After that a live run takes the real
    // difference, 0.05 from 2.0 to 2.05 seconds, which is negative when the time jumps back; a
    // fixed timestep stays at 1/60.
    const double delta = _fixedTimestep || !_previous ? step : seconds - *_previous;
    _previous = seconds;
    _seconds = float(seconds);
    _timeDelta = float(delta);
    // With a fixed timestep the date follows the frame's time, not the clock: the frame at 90
    // seconds is dated 90 seconds after this input was made, however long drawing took.
    const auto now = _fixedTimestep ? _start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                   std::chrono::duration<double>(seconds))
                                    : std::chrono::system_clock::now();
    _date = dateOf(now);
}

void ShadertoyInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    const Locations &locations = _slots[std::size_t(slot)];
    // Skips slots where none of the three was found. If only some are missing, their location is
    // -1 and OpenGL ignores the write.
    if (locations.timeDelta == -1 && locations.channelTime == -1 && locations.date == -1)
        return;
    glUniform1f(locations.timeDelta, _timeDelta);
    // Channels without music keep 0.
    GLfloat channelTimes[4] = {};
    for (int channel = 0; channel < 4; ++channel)
        if (locations.hearsMusic[std::size_t(channel)])
            channelTimes[channel] = _seconds;
    glUniform1fv(locations.channelTime, 4, channelTimes);
    glUniform4fv(locations.date, 1, _date.data());
}

// Gives the year, the month counted from 0, the day, and the seconds since local midnight:
// 14:30:15.25 gives 50400 + 1800 + 15.25 = 52215.25.
std::array<float, 4> ShadertoyInput::dateOf(std::chrono::system_clock::time_point time)
{
    const std::time_t whole = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&whole, &local);
    // to_time_t may round; the fraction is taken from the second it chose.
    const double fraction =
        std::chrono::duration<double>(time - std::chrono::system_clock::from_time_t(whole)).count();
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return {float(local.tm_year + 1900), float(local.tm_mon), float(local.tm_mday), float(seconds)};
}
