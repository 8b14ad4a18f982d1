#pragma once

#include <array>

// What graphics.frag works with: the uniforms the program writes and the passes it draws.

// The uniforms of the shader interface; each name is the GLSL uniform's name. Those from
// iTimeDelta on are Shadertoy's, which only a shader written for Shadertoy has (its
// wrapper declares them); in any other shader such a name is one of its own.
enum class Uniform {
    iTime,
    iResolution,
    iChannel0,
    iChannel1,
    iPass,
    iFrame,
    iSSAA,
    iGreetings,
    iGreetingsResolution,
    iOutline,
    iOutlineResolution,
    iSpectrum,
    iTimeDelta,
    iFrameRate,
    iMouse,
    iDate,
    iSampleRate,
    iChannelTime,
    iChannelResolution,
    iChannel2,
    iChannel3,
};
inline constexpr int UniformCount = int(Uniform::iChannel3) + 1;
inline constexpr int FirstShadertoyUniform = int(Uniform::iTimeDelta);

inline constexpr std::array<const char *, UniformCount> UniformNames{
    "iTime", "iResolution", "iChannel0", "iChannel1", "iPass", "iFrame",
    "iSSAA", "iGreetings", "iGreetingsResolution", "iOutline", "iOutlineResolution", "iSpectrum",
    "iTimeDelta", "iFrameRate", "iMouse", "iDate", "iSampleRate", "iChannelTime",
    "iChannelResolution", "iChannel2", "iChannel3"};

inline const char *uniformName(Uniform uniform)
{
    return UniformNames[int(uniform)];
}

// The passes of the production's shader; the value reaches the shader as iPass. A shader
// written for Shadertoy has the post pass alone.
enum class Pass { PrecalcColors = 0, ThreeD = 1, Post = 2 };

// The texture units the samplers read: the two targets, the two images, the spectrum,
// and the black texture of Shadertoy's channels that have no input.
// Every texture stays bound to its unit for the whole run.
namespace TextureUnit {
inline constexpr int Channel0 = 0;
inline constexpr int Channel1 = 1;
inline constexpr int Greetings = 2;
inline constexpr int Outline = 3;
inline constexpr int Spectrum = 4;
inline constexpr int Black = 5;
} // namespace TextureUnit
