#pragma once

// A shader whose picture is iSpectrum itself, for a 64-pixel-wide window: pixel i (rows
// from the bottom) shows texel (i % 512, i / 512) as 16 bits in red and green; blue shows,
// in 8 bits, the linear filter's value halfway to the next texel of the row. The picture
// depends on iSpectrum alone.
inline constexpr const char *SpectrumProbeShader = R"(#version 130
uniform sampler2D iSpectrum;
void main() {
    int index = int(gl_FragCoord.y) * 64 + int(gl_FragCoord.x);
    ivec2 texel = ivec2(index % 512, index / 512);
    float value = texelFetch(iSpectrum, texel, 0).r;
    float q = floor(value * 65535.0 + 0.5);
    float between = texture(iSpectrum, vec2(float(texel.x + 1) / 512.0, (float(texel.y) + 0.5) / 2.0)).r;
    gl_FragColor = vec4(floor(q / 256.0) / 255.0, mod(q, 256.0) / 255.0, between, 1.0);
})";

// The same picture from a shader written for Shadertoy, which hears the music on iChannel0.
inline constexpr const char *ShadertoySpectrumProbeShader = R"(void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    int index = int(fragCoord.y) * 64 + int(fragCoord.x);
    ivec2 texel = ivec2(index % 512, index / 512);
    float value = texelFetch(iChannel0, texel, 0).r;
    float q = floor(value * 65535.0 + 0.5);
    float between = texture(iChannel0, vec2(float(texel.x + 1) / 512.0, (float(texel.y) + 0.5) / 2.0)).r;
    fragColor = vec4(floor(q / 256.0) / 255.0, mod(q, 256.0) / 255.0, between, 0.0);
})";
