// The picture's last touches, from the scene's linear HDR colour with its glow added: the
// kick's flashes, tone mapping, vignette, grain, the title outline and the greetings, the
// fades. Includes common.glsl before it.

uniform sampler2D iGreetings;
uniform vec2 iGreetingsResolution;
uniform sampler2D iOutline;
uniform vec2 iOutlineResolution;

// How much of the bright part of the picture around a pixel its glow adds.
const float GlowStrength = 1.4;
// Where the glow starts: the HDR level above which a colour glows.
const float GlowThreshold = 0.8;

vec3 toneMap(vec3 x)
{
    // Narkowicz's fit of the ACES film curve.
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// An image drawn at its real size with its bottom-left corner at origin; alpha 0 outside it.
vec4 image(sampler2D picture, vec2 size, vec2 pixel, vec2 origin)
{
    vec2 place = pixel - floor(origin);
    if (any(lessThan(place, vec2(0.0))) || any(greaterThanEqual(place, size)))
        return vec4(0.0);
    return texelFetch(picture, ivec2(place), 0);
}

// The picture's pixel at pixel of a picture of resolution, from its HDR colour.
vec3 finish(vec3 colour, vec2 pixel, vec2 resolution)
{
    vec2 uv = pixel / resolution;

    // The kick: the whole picture jumps in brightness and decays until the next beat.
    colour = colour * (1.0 + 1.3 * gAccent) + vec3(0.9, 0.85, 1.0) * 0.1 * gAccent;
    // A white flash opening each drop; squared, it fades fast at first.
    float white = max(flash, 0.0);
    colour += white * white * 3.0;

    colour = sqrt(toneMap(colour));
    vec2 centred = uv - 0.5;
    colour *= 1.0 - 0.9 * dot(centred, centred);
    colour += (cellRandom(pixel + vec2(float(iFrame % 64) * 97.0, 0.0)) - 0.5) * 0.045;

    vec4 outline = image(iOutline, iOutlineResolution, pixel, 0.5 * (resolution - iOutlineResolution));
    colour = mix(colour, outline.rgb * (0.9 + 0.5 * gAccent), outline.a * clamp(title, 0.0, 1.0));

    // The greetings: centred when they fit, drifting past when they do not.
    float x = iGreetingsResolution.x <= 0.92 * resolution.x
                  ? 0.5 * (resolution.x - iGreetingsResolution.x)
                  : mix(0.6 * resolution.x, 0.4 * resolution.x - iGreetingsResolution.x, greetingsScroll);
    vec2 origin = vec2(x, 0.1 * resolution.y);
    vec4 text = image(iGreetings, iGreetingsResolution, pixel, origin);
    colour = mix(colour, text.rgb, text.a * clamp(greetings, 0.0, 1.0));

    return clamp(colour, 0.0, 1.0) * (1.0 - clamp(fade, 0.0, 1.0));
}
