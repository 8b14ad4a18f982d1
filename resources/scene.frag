// The scene at one sample per pixel (iSSAA in the launcher's super-sampling), moved within
// the pixel from frame to frame so that the anti-aliasing pass gathers samples all over it
// (passes.ini: scene); the alpha holds the depth, for that pass to follow the motion. The
// noise table is on iChannel0.
#include "common.glsl"
#include "noise.glsl"
#include "scene.glsl"

// How many frames the jitter takes before it repeats: enough for the anti-aliasing's
// history, which keeps a frame's sample for about ten frames, to see the pixel evenly.
const int JitterFrames = 16;

// The index-th number of the Halton sequence in base: its digits mirrored about the point.
// Two bases that share no factor spread their points over the square evenly at any count.
float halton(int index, int base)
{
    float value = 0.0;
    float scale = 1.0 / float(base);
    for (int i = index; i > 0; i /= base) {
        value += float(i % base) * scale;
        scale /= float(base);
    }
    return value;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    setupClock();
    // From 1: the sequence's first point, 0, sits in a corner of the pixel.
    int index = iFrame % JitterFrames + 1;
    vec2 jitter = vec2(halton(index, 2), halton(index, 3)) - 0.5;
    fragColor = scenePixel(fragCoord, iResolution.xy, jitter);
}
