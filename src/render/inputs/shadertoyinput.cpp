#include "render/inputs/shadertoyinput.h"

#include "music/spectrum.h"
#include "render/shaderprogram.h"

#include <cmath>
#include <ctime>

ShadertoyInput::ShadertoyInput(double frameRate, bool fixedTimestep)
    : _frameRate(frameRate)
    , _fixedTimestep(fixedTimestep)
    , _start(std::chrono::system_clock::now())
{
    const GLubyte black[4] = {0, 0, 0, 0};
    glGenTextures(1, &_black);
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Black);
    glBindTexture(GL_TEXTURE_2D, _black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glActiveTexture(GL_TEXTURE0);
}

ShadertoyInput::~ShadertoyInput()
{
    glDeleteTextures(1, &_black);
}

void ShadertoyInput::bind(const ShaderProgram &program)
{
    _active = program.isShadertoy();
    _previous.reset();
    if (!_active)
        return;
    // The wrapper declares every one of these itself, with Shadertoy's types.
    glUniform1i(program.location(Uniform::iChannel0), TextureUnit::Spectrum);
    program.checkWrite(Uniform::iChannel0, "sampler2D");
    for (const Uniform channel : {Uniform::iChannel1, Uniform::iChannel2, Uniform::iChannel3}) {
        glUniform1i(program.location(channel), TextureUnit::Black);
        program.checkWrite(channel, "sampler2D");
    }
    // Channels without an input have no size, as on Shadertoy.
    const GLfloat sizes[4][3] = {{float(Spectrum::Width), float(Spectrum::Height), 1.0f}, {}, {}, {}};
    glUniform3fv(program.location(Uniform::iChannelResolution), 4, &sizes[0][0]);
    program.checkWrite(Uniform::iChannelResolution, "vec3[4]");
    glUniform4f(program.location(Uniform::iMouse), 0.0f, 0.0f, 0.0f, 0.0f);
    program.checkWrite(Uniform::iMouse, "vec4");
    glUniform1f(program.location(Uniform::iFrameRate), float(_frameRate));
    program.checkWrite(Uniform::iFrameRate, "float");
    glUniform1f(program.location(Uniform::iSampleRate), SampleRate);
    program.checkWrite(Uniform::iSampleRate, "float");
    _timeDelta = program.location(Uniform::iTimeDelta);
    _channelTime = program.location(Uniform::iChannelTime);
    _date = program.location(Uniform::iDate);
}

void ShadertoyInput::setTime(double seconds)
{
    if (!_active)
        return;
    const double step = 1.0 / _frameRate;
    const double delta = _fixedTimestep || !_previous ? step : seconds - *_previous;
    _previous = seconds;
    glUniform1f(_timeDelta, float(delta));
    // The music plays on iChannel0 only.
    const GLfloat channelTimes[4] = {float(seconds), 0.0f, 0.0f, 0.0f};
    glUniform1fv(_channelTime, 4, channelTimes);
    const auto now = _fixedTimestep ? _start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                   std::chrono::duration<double>(seconds))
                                    : std::chrono::system_clock::now();
    const std::array<float, 4> date = dateOf(now);
    glUniform4fv(_date, 1, date.data());
}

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
