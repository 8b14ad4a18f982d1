// A Gaussian blur along one direction, in two passes (blur_x.frag, blur_y.frag) at a quarter
// of the size: 9 + 9 taps do what 81 would in one. Its width is a part of the picture's
// height, so the glow looks the same at every resolution.

// The taps' spacing, in picture heights; the Gaussian's sigma is two of them.
const float BlurStep = 0.005;

// picture (filtered linearly) blurred along direction (1, 0) or (0, 1) at fragCoord.
vec3 blur(sampler2D picture, vec2 fragCoord, vec2 resolution, vec2 direction)
{
    vec2 uv = fragCoord / resolution;
    vec2 step = direction * BlurStep * resolution.y / resolution;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float weight = exp(-float(i * i) / 8.0);
        sum += weight * texture(picture, uv + float(i) * step).rgb;
        total += weight;
    }
    return sum / total;
}
