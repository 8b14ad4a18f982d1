#version 130
// Morvelin by Pallisto.
//
// The production draws with the passes of passes.ini (temporal anti-aliasing, bloom); this
// file is the same picture in the program's fixed passes, from the same pieces, for a copy
// of the production without passes.ini and for the checks that build graphics.frag:
//   iPass 0  once per load, into target 0: the noise table (noise.glsl).
//   iPass 1  every frame, into target 1: the ray-marched scene (scene.glsl), in linear HDR
//            colour, iSSAA samples per pixel on a square grid.
//   iPass 2  every frame, onto the screen: glow from four taps around the pixel, then the
//            picture's last touches (post.glsl).
// Without the anti-aliasing pass, one sample per pixel shows moiré on the city's street lines.
// The sync tracks and what they do are in common.glsl.

uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
uniform int iFrame;

#include "common.glsl"
#include "noise.glsl"
#include "scene.glsl"
#include "post.glsl"

vec3 post(vec2 pixel)
{
    // The pixel itself, then four taps on a ring around it, each filtered over four texels,
    // whose bright part is the glow; one loop keeps it to one place that samples the target.
    vec3 colour = vec3(0.0);
    vec3 glow = vec3(0.0);
    vec2 tap = vec2(0.0);
    for (int i = gZero; i < 5; ++i) {
        vec3 value = texture(iChannel1, (pixel + tap) / iResolution).rgb;
        if (i == 0) {
            colour = value;
            tap = vec2(0.012 * iResolution.y, 0.005 * iResolution.y);
        } else {
            glow += max(value - GlowThreshold, 0.0);
            tap = vec2(-tap.y, tap.x);
        }
    }
    return finish(colour + glow * (GlowStrength / 4.0), pixel, iResolution);
}

void main()
{
    setupClock();
    vec2 pixel = gl_FragCoord.xy;
    if (iPass == 0)
        gl_FragColor = precalc(pixel);
    else if (iPass == 1)
        gl_FragColor = vec4(scenePixel(pixel, iResolution, vec2(0.0)).rgb, 1.0);
    else
        gl_FragColor = vec4(post(pixel), 1.0);
}
