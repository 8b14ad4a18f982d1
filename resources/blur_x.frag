// The glow's blur across (passes.ini: blur_x), from the bright part (iChannel0).
#include "blur.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(blur(iChannel0, fragCoord, iResolution.xy, vec2(1.0, 0.0)), 1.0);
}
