#pragma once

#include <array>

// What graphics.frag works with: the uniforms the program writes and the passes it draws.

// The uniforms of the shader interface; each name is the GLSL uniform's name.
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
};
inline constexpr int UniformCount = int(Uniform::iSpectrum) + 1;

inline constexpr std::array<const char *, UniformCount> UniformNames{
    "iTime", "iResolution", "iChannel0", "iChannel1", "iPass", "iFrame",
    "iSSAA", "iGreetings", "iGreetingsResolution", "iOutline", "iOutlineResolution", "iSpectrum"};

inline const char *uniformName(Uniform uniform)
{
    return UniformNames[int(uniform)];
}

// The passes of the production's shader; the value reaches the shader as iPass.
enum class Pass { PrecalcColors = 0, ThreeD = 1, Post = 2 };

// The texture units the samplers read: the two targets, the two images, the spectrum.
// Every texture stays bound to its unit for the whole run.
namespace TextureUnit {
inline constexpr int Channel0 = 0;
inline constexpr int Channel1 = 1;
inline constexpr int Greetings = 2;
inline constexpr int Outline = 3;
inline constexpr int Spectrum = 4;
} // namespace TextureUnit
