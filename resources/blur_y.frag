// The glow's blur down (passes.ini: blur_y), from the blur across (iChannel0).
#include "blur.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(blur(iChannel0, fragCoord, iResolution.xy, vec2(0.0, 1.0)), 1.0);
}
