#pragma once

#include <array>

// What the shaders work with: the uniforms the programs write and the passes they draw.

// The uniforms the inputs write, each by the name the production's and Shadertoy's shaders
// declare it with. Which of them a program has, by which name and type, is its dialect's
// (ShaderDialect::names()): a name its dialect has not is the shader's own, a sync track.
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
    iGlobalTime,
};
inline constexpr int UniformCount = int(Uniform::iGlobalTime) + 1;

inline constexpr std::array<const char *, UniformCount> UniformNames{
    "iTime", "iResolution", "iChannel0", "iChannel1", "iPass", "iFrame",
    "iSSAA", "iGreetings", "iGreetingsResolution", "iOutline", "iOutlineResolution", "iSpectrum",
    "iTimeDelta", "iFrameRate", "iMouse", "iDate", "iSampleRate", "iChannelTime",
    "iChannelResolution", "iChannel2", "iChannel3", "iGlobalTime"};

inline const char *uniformName(Uniform uniform)
{
    return UniformNames[int(uniform)];
}

// The passes of the production's shader; the value reaches the shader as iPass. A shader
// written for Shadertoy has the post pass alone. The passes of passes.ini take the number
// of the fixed pass in whose place they run: the passes that run once are precalculations,
// the last pass is the post pass, and the others are 3D passes.
enum class Pass { PrecalcColors = 0, ThreeD = 1, Post = 2 };

// The texture units the samplers read: the production's own two channels (the fixed
// graph's targets), the two images, the spectrum and the keyboard. The images, the
// spectrum and the keyboard stay bound to their units for the whole run; a pass reads its
// channel n on unit Channel0 + n (the production's own shaders) or PassChannel0 + n
// (Shadertoy's), bound anew, with its sampler, before it draws (PassChain).
namespace TextureUnit {
inline constexpr int Channel0 = 0;
inline constexpr int Channel1 = 1;
inline constexpr int Greetings = 2;
inline constexpr int Outline = 3;
inline constexpr int Spectrum = 4;
inline constexpr int Keyboard = 6;
inline constexpr int PassChannel0 = 7;
} // namespace TextureUnit
