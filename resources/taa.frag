// Temporal anti-aliasing (passes.ini: taa): each frame's jittered scene (iChannel0) blended
// into this pass's own previous picture (iChannel1), so that thin lines, which one sample
// per pixel catches in some frames and misses in others, settle to their coverage.
//
// The history is read where the pixel's point was in the last frame: the scene's depth
// (its alpha) places the point, and the last frame's camera (iChannel2, from the camera
// pass) says where it showed then. What that cannot follow (a point that came into view,
// the lights' flashes, the rings' spin) is left out by clamping the history into the range
// of colours of the pixel's 3 x 3 neighbourhood now, so no ghost stays. The sync's cut track
// says when a shot begins: the history is dropped there. Its count (plus one, so that the 0
// of a new target means no history) is kept in the alpha of the picture, for the next frame
// to compare.
#include "common.glsl"
#include "noise.glsl"
#include "scene.glsl"

// How much of the history a frame keeps. A sample's weight falls to under half its own in
// seven frames: smooth enough for the street lines, quick enough for the light's flashes.
const float HistoryWeight = 0.9;

Camera lastCamera()
{
    vec4 eye = texelFetch(iChannel2, ivec2(0, 0), 0);
    return Camera(eye.xyz, texelFetch(iChannel2, ivec2(1, 0), 0).xyz, texelFetch(iChannel2, ivec2(2, 0), 0).xyz,
                  texelFetch(iChannel2, ivec2(3, 0), 0).xyz, eye.w);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    setupClock();
    vec2 resolution = iResolution.xy;
    ivec2 pixel = ivec2(fragCoord);
    ivec2 corner = ivec2(resolution) - 1;
    vec4 current = texelFetch(iChannel0, pixel, 0);
    float shot = cut + 1.0;

    // Where the pixel's point showed in the last frame; none before a camera was kept.
    Camera now = sceneCamera();
    Camera last = lastCamera();
    vec2 uv = (fragCoord - 0.5 * resolution) / resolution.y;
    vec3 then = cameraProject(last, now.eye + cameraRay(now, uv) * current.a);
    vec2 place = (then.xy * resolution.y + 0.5 * resolution) / resolution;
    vec4 history = texture(iChannel1, place);
    bool kept = last.zoom > 0.0 && then.z > 0.0 && all(greaterThanEqual(place, vec2(0.0)))
             && all(lessThanEqual(place, vec2(1.0))) && abs(history.a - shot) < 0.5;
    if (!kept) {
        fragColor = vec4(current.rgb, shot);
        return;
    }
    vec3 low = current.rgb;
    vec3 high = current.rgb;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec3 near = texelFetch(iChannel0, clamp(pixel + ivec2(x, y), ivec2(0), corner), 0).rgb;
            low = min(low, near);
            high = max(high, near);
        }
    fragColor = vec4(mix(current.rgb, clamp(history.rgb, low, high), HistoryWeight), shot);
}
