#version 130
// A production to start from: this shader draws every picture, in step with the music.
// Run it in debug mode and save the file: the picture changes at once.
//
// Every frame runs it once for each pass, told by iPass: 0 draws into a texture once after
// each load (tables to look up later, as iChannel0), 1 draws into a texture every frame (a
// 3D scene, as iChannel1), 2 draws the picture on the screen. This one draws its whole
// picture in pass 2 and leaves the other two at once.
//
// The music has 122 beats a minute, four to a bar; sync.rocket counts 8 rows a beat
// (production.ini), 32 a bar: an intro (rows 0-255), a build (256-511), a drop (512-1023),
// a break (1024-1279), a second drop (1280-1791) and the ending (1792-1919).

#include "palette.glsl"

uniform float iTime;          // seconds into the music: the clock of every picture
uniform vec2 iResolution;     // the picture's size in pixels
uniform int iPass;            // the pass drawing: 0, 1 or 2
uniform sampler2D iSpectrum;  // the music heard now: the spectrum in row 0, the waveform in row 1

// A uniform that is none of the program's inputs (the README lists them all) is the
// production's own, keyed in sync.rocket: a float takes the value of the track of its name
// at the picture's time (a vec3 NAME reads the tracks NAME.x, NAME.y and NAME.z). Set the
// keys in the Rocket editor while debug mode runs, or in the file.
// twist bends the pattern's arms into a spiral: 0 in the intro, growing through the build,
// 1 in the drops.
uniform float twist;

// The loudness of frequency bin i (i * 43 Hz): 0 at -100 dB and below, 1 at -30 dB.
float spectrum(float bin)
{
    return texture(iSpectrum, vec2((bin + 0.5) / 512.0, 0.25)).r;
}

// The i-th of the last 512 samples heard, the newest at 511: 0.5 is silence.
float waveform(float i)
{
    return texture(iSpectrum, vec2((i + 0.5) / 512.0, 0.75)).r;
}

void main()
{
    if (iPass != 2) {
        gl_FragColor = vec4(0.0);
        return;
    }
    // Centred, and 1.0 high whatever the picture's shape.
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution) / iResolution.y;
    float radius = length(uv);
    float angle = atan(uv.y, uv.x) / Turn;

    // The low end, 43 and 86 Hz: the kick and the bass. This music is loud: while they play
    // these bins stay near 1, and without them they fall to 0.3 and below.
    float bass = smoothstep(0.5, 1.0, 0.5 * (spectrum(1.0) + spectrum(2.0)));

    // Rings flowing outwards with the time, crossed by six arms that twist bends.
    float rings = 0.5 + 0.5 * cos(Turn * (6.0 * radius - 0.5 * iTime));
    float arms = 0.5 + 0.5 * cos(Turn * (6.0 * angle + 4.0 * twist * radius - 0.1 * iTime));
    vec3 colour = palette(0.6 * radius + 0.05 * iTime) * rings * arms * (0.3 + 0.9 * bass);

    // A disc in the middle that swells with the bass.
    colour += vec3(1.0, 0.9, 0.8) * (1.0 - smoothstep(0.0, 0.01, radius - 0.05 - 0.1 * bass));

    // The waveform across the picture, as an oscilloscope draws it.
    float heard = waveform(gl_FragCoord.x / iResolution.x * 511.0);
    float line = abs(gl_FragCoord.y / iResolution.y - 0.25 - 0.4 * (heard - 0.5));
    colour += vec3(0.9) * (1.0 - smoothstep(0.0, 2.0 / iResolution.y, line));

    gl_FragColor = vec4(colour, 1.0);
}
