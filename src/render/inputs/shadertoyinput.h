#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

// The inputs only Shadertoy has, for a program with its interface: iTimeDelta, iFrameRate,
// iChannelTime, iDate and iSampleRate; the channels themselves are the pass graph's
// (PassChain). A shader of the production's own kind leaves it idle.
//
// In a run at a fixed step (an export) iTimeDelta is that step and iDate the local date and
// time at which the run began plus the picture's time, as if it had been played live from
// then; elsewhere iTimeDelta is the picture time passed since the last picture (0 while
// paused) and iDate the local date and time now. iChannelTime is the music's time on the
// channels that hear it, 0 on the others.
class ShadertoyInput : public ShaderInput
{
public:
    // Shadertoy's audio rate; the spectrum texture is computed from the music as it is.
    static constexpr float SampleRate = 44100.0f;

    ShadertoyInput(double frameRate, bool fixedTimestep);

    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    void setTime(double seconds) override;
    void use(int slot, Pass pass, int frame) override;

    // year, month (0-based), day of the month, seconds since midnight: Shadertoy's iDate.
    static std::array<float, 4> dateOf(std::chrono::system_clock::time_point time);

private:
    struct Locations
    {
        GLint timeDelta = -1;
        GLint channelTime = -1;
        GLint date = -1;
        std::array<bool, 4> hearsMusic{};
    };

    double _frameRate;
    bool _fixedTimestep;
    std::chrono::system_clock::time_point _start;
    bool _active = false;
    std::vector<Locations> _slots;
    std::optional<double> _previous;
    // The frame's values, computed once for every program.
    float _seconds = 0.0f;
    float _timeDelta = 0.0f;
    std::array<float, 4> _date{};
};
