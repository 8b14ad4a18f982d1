#pragma once

// A shader whose 3D pass does work that grows with the music's time, iTime × 4000 loop
// steps per pixel, while its post pass only copies the 3D pass's picture: the 3D pass's
// cost rises with the frame number and the post pass's stays flat.
inline constexpr const char *RisingShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform sampler2D iChannel1;
void main() {
    if (iPass == 2) {
        gl_FragColor = texture(iChannel1, gl_FragCoord.xy / iResolution);
        return;
    }
    float v = 0.0;
    int count = int(iTime * 4000.0);
    for (int i = 0; i < count; ++i)
        v = fract(v * 1.37 + sin(float(i) + gl_FragCoord.x));
    gl_FragColor = vec4(v, 0.0, 0.0, 1.0);
})";
