#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <optional>

// The inputs only Shadertoy has, for a shader written for it: iChannel0 reads the music's
// spectrum texture (SpectrumInput's), iChannel1 to iChannel3 a black texture of their own;
// iTimeDelta, iFrameRate, iChannelTime, iChannelResolution, iMouse (always 0), iDate and
// iSampleRate. A shader of the production's own kind leaves it idle.
//
// In a run at a fixed step (an export) iTimeDelta is that step and iDate the local date and
// time at which the run began plus the picture's time, as if it had been played live from
// then; elsewhere iTimeDelta is the picture time passed since the last picture (0 while
// paused) and iDate the local date and time now.
class ShadertoyInput : public ShaderInput
{
public:
    // Shadertoy's audio rate; the spectrum texture is computed from the music as it is.
    static constexpr float SampleRate = 44100.0f;

    ShadertoyInput(double frameRate, bool fixedTimestep);
    ~ShadertoyInput() override;
    ShadertoyInput(const ShadertoyInput &) = delete;
    ShadertoyInput &operator=(const ShadertoyInput &) = delete;

    void bind(const ShaderProgram &program) override;
    void setTime(double seconds) override;

    // year, month (0-based), day of the month, seconds since midnight: Shadertoy's iDate.
    static std::array<float, 4> dateOf(std::chrono::system_clock::time_point time);

private:
    double _frameRate;
    bool _fixedTimestep;
    std::chrono::system_clock::time_point _start;
    bool _active = false;
    GLint _timeDelta = -1;
    GLint _channelTime = -1;
    GLint _date = -1;
    std::optional<double> _previous;
    GLuint _black = 0;
};
