// The glow's source at half the size (passes.ini: bright): the part of the anti-aliased
// picture (iChannel0, filtered linearly, so that one tap averages the 2 x 2 pixels under
// this one) above the level where colours glow.
#include "common.glsl"
#include "post.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec3 colour = texture(iChannel0, fragCoord / iResolution.xy).rgb;
    fragColor = vec4(max(colour - GlowThreshold, 0.0), 1.0);
}
