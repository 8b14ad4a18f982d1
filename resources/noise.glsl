// The noise table that the valley reads: drawn once per load into a target of its own,
// read through iChannel0 by the scene. Includes common.glsl before it.

// The noise tile holds one period in 256 texels plus a 257th row and column that repeat the
// first, so the linear filter interpolates across the wrap as well.
const float TilePeriod = 256.0;
const int TileTexels = 257;

// The size of the texture that holds the table, whose first 257 x 257 texels it fills: set
// by the scene before it samples.
vec2 gNoiseSize = vec2(float(TileTexels));

// Value noise with `cells` lattice cells across one period of p in [0, 1).
float periodicNoise(vec2 p, float cells, float seed)
{
    vec2 x = p * cells;
    vec2 i = floor(x);
    vec2 f = x - i;
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    float a = cellRandom(mod(i, cells) + seed);
    float b = cellRandom(mod(i + vec2(1.0, 0.0), cells) + seed);
    float c = cellRandom(mod(i + vec2(0.0, 1.0), cells) + seed);
    float d = cellRandom(mod(i + vec2(1.0, 1.0), cells) + seed);
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// The table's texel at pixel; the target may be larger than the table.
vec4 precalc(vec2 pixel)
{
    ivec2 texel = ivec2(pixel);
    if (texel.x < TileTexels && texel.y < TileTexels) {
        // Four octaves in four channels, so that one fetch gives a whole fractal sum.
        vec2 p = vec2(texel % 256) / TilePeriod;
        vec4 value = vec4(0.0);
        for (int i = gZero; i < 4; ++i)
            value += periodicNoise(p, float(16 << i), float(i) * 1000.0) * vec4(equal(ivec4(i), ivec4(0, 1, 2, 3)));
        return value;
    }
    return vec4(0.0);
}

// The noise table at p, in periods: r, g, b and a are octaves of 16, 32, 64 and 128 cells
// a period.
vec4 noiseTile(vec2 p)
{
    return texture(iChannel0, (0.5 + fract(p) * TilePeriod) / gNoiseSize);
}
