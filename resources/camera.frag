// The scene's camera, kept for the next frame (passes.ini: camera): four texels, its eye
// and zoom, then its right, up and forward axes. It runs after the anti-aliasing, which
// so reads the camera of the last frame from it.
#include "common.glsl"
#include "noise.glsl"
#include "scene.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    setupClock();
    Camera c = sceneCamera();
    int texel = int(fragCoord.x);
    fragColor = texel == 0 ? vec4(c.eye, c.zoom) : texel == 1 ? vec4(c.right, 0.0)
              : texel == 2 ? vec4(c.up, 0.0) : vec4(c.forward, 0.0);
}
