#version 130
// Morvelin by Pallisto: one fragment shader draws every pass.
//   iPass 0: a palette into target 0, once per load
//   iPass 1: the scene into target 1, iSSAA samples per pixel
//   iPass 2: target 1 with the greetings and the title outline onto the screen

uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
uniform int iFrame;
uniform int iSSAA;
uniform sampler2D iGreetings;
uniform vec2 iGreetingsResolution;
uniform sampler2D iOutline;
uniform vec2 iOutlineResolution;

const float BeatsPerSecond = 122.0 / 60.0;

vec3 palette(float t)
{
    return 0.5 + 0.5 * cos(6.28318 * (vec3(0.0, 0.33, 0.67) + t));
}

vec3 scene(vec2 uv)
{
    float beat = fract(iTime * BeatsPerSecond);
    float r = length(uv);
    float rings = sin(10.0 * r - 4.0 * iTime) * 0.5 + 0.5;
    vec3 colour = texture(iChannel0, vec2(fract(r * 0.5 + iTime * 0.05), 0.5)).rgb;
    return colour * rings * (0.6 + 0.4 * (1.0 - beat));
}

void main()
{
    vec2 pixel = gl_FragCoord.xy;
    if (iPass == 0) {
        gl_FragColor = vec4(palette(pixel.x / iResolution.x), 1.0);
        return;
    }
    if (iPass == 1) {
        int side = int(sqrt(float(iSSAA)) + 0.5);
        vec3 sum = vec3(0.0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                vec2 offset = (vec2(x, y) + 0.5) / float(side) - 0.5;
                vec2 uv = (pixel + offset - 0.5 * iResolution) / iResolution.y;
                sum += scene(uv);
            }
        gl_FragColor = vec4(sum / float(side * side), 1.0);
        return;
    }
    vec3 colour = texture(iChannel1, pixel / iResolution).rgb;
    vec2 greetingsPlace = pixel - vec2(0.5 * (iResolution.x - iGreetingsResolution.x), 40.0);
    vec4 greetings = texture(iGreetings, greetingsPlace / iGreetingsResolution);
    if (all(greaterThanEqual(greetingsPlace, vec2(0.0))) && all(lessThan(greetingsPlace, iGreetingsResolution)))
        colour = mix(colour, greetings.rgb, greetings.a);
    vec2 outlinePlace = pixel - 0.5 * (iResolution - iOutlineResolution);
    vec4 outline = texture(iOutline, outlinePlace / iOutlineResolution);
    if (all(greaterThanEqual(outlinePlace, vec2(0.0))) && all(lessThan(outlinePlace, iOutlineResolution)))
        colour = mix(colour, outline.rgb, outline.a * (0.5 + 0.5 * sin(float(iFrame) * 0.05)));
    gl_FragColor = vec4(colour, 1.0);
}
