// The noise table, drawn once per load (passes.ini: noise).
#include "common.glsl"
#include "noise.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    setupClock();
    fragColor = precalc(fragCoord);
}
