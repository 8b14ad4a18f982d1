// The picture (passes.ini: post): the anti-aliased scene (iChannel0) with its glow
// (iChannel1, a quarter of the size, filtered linearly), and the last touches of post.glsl.
#include "common.glsl"
#include "post.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    setupClock();
    vec3 colour = texelFetch(iChannel0, ivec2(fragCoord), 0).rgb;
    vec3 glow = texture(iChannel1, fragCoord / iResolution.xy).rgb;
    fragColor = vec4(finish(colour + glow * GlowStrength, fragCoord, iResolution.xy), 1.0);
}
