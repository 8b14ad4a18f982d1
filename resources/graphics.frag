#version 130
// Morvelin by Pallisto.
//
// One fragment shader draws every pass:
//   iPass 0  once per load, into target 0: a tileable noise table, four octaves in the four
//            channels, that the valley reads in every frame it is shown.
//   iPass 1  every frame, into target 1: the ray-marched scene of the current section, in
//            linear HDR colour, iSSAA samples per pixel on a square grid.
//   iPass 2  every frame, onto the screen: glow, the kick's flashes, tone mapping, vignette,
//            grain, the title outline and the greetings, the fades.
// Besides the clock, the drops listen to the sound itself through iSpectrum: the city's neon
// and the lattice's rings swell with the low end, windows and rods flicker with the hats.
//
// Everything follows the music: 122 beats per minute, four beats to the bar. The kick decays
// from beat to beat by the clock; all else is keyed on the sync tracks (sync.rocket, eight
// rows a beat), one for each uniform after the built-in inputs. As they are keyed:
//   bars  0- 7  intro    a dark tunnel fades in, the title outline appears; the kick from bar 4
//   bars  8-15  build    the tunnel speeds up and lights up
//   bars 16-31  drop     a neon city at night; the camera cuts every four bars
//   bars 32-39  break    no kick: a calm river valley at dusk, the greetings
//   bars 40-55  drop 2   a lattice of rings and rods; a new direction every two bars
//   bars 56-59  ending   back through the tunnel with the title; the kick stops after bar 57,
//                        the picture is black by the end of bar 59 and stays black
// Where the kick plays, the whole picture jumps in brightness on the beat and decays before
// the next one.
//
// The tracks:
//   scene            which scene shows: 0 tunnel, 1 city, 2 valley, 3 lattice (stepped)
//   camEye.xyz       where the camera is and what it looks at. In the tunnel x and y are
//   camTarget.xyz    measured from the tunnel's centre line at depth z, and in the valley x
//                    from the river at z, so that the camera follows the bends of either
//   camUp.xyz        the camera's up; tilted, it rolls the picture
//   palette          the colours of the city's shot or the lattice's, 0 to 3 (stepped)
//   kick             how hard the kick of this bar hits the picture; 0 where there is none
//   build            how far the tunnel has lit up, 0 to 1
//   flash            the white flash opening a drop, 1 at its start and 0 when over
//   title            how much of the title outline shows, 0 to 1
//   greetings        how much of the greetings shows, 0 to 1
//   greetingsScroll  how far the greetings have drifted past, 0 to 1, when wider than the picture
//   fade             how far the picture has faded to black, 0 to 1
// With every track at 0 (no sync file) the picture is a still, dim view down the tunnel.
//
// Software renderers run both sides of every branch for a block of pixels and only leave a
// loop early, so what is not in a loop costs in every pass and every scene. The repeated work
// (marching, normals, glow taps, noise octaves) therefore sits in loops whose length is not
// known to the compiler (gZero), which keeps them from being unrolled; a scene that is not
// showing costs its straight code and one pass through each of its loops.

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
uniform sampler2D iSpectrum;

uniform float scene;
uniform vec3 camEye;
uniform vec3 camTarget;
uniform vec3 camUp;
uniform float palette;
uniform float kick;
uniform float build;
uniform float flash;
uniform float title;
uniform float greetings;
uniform float greetingsScroll;
uniform float fade;

const float BeatsPerSecond = 122.0 / 60.0;

const int TunnelScene = 0;
const int CityScene = 1;
const int ValleyScene = 2;
const int LatticeScene = 3;

// Layout of target 0: the noise tile holds one period in 256 texels plus a 257th row and
// column that repeat the first, so the linear filter interpolates across the wrap as well.
const float TilePeriod = 256.0;
const int TileTexels = 257;

int gZero;          // always 0, but the compiler cannot know it
float gAccent;      // the kick: its strength on the beat, decaying until the next
int gScene;
int gPalette;       // which of its four colour schemes the city or the lattice shows
float gBass;        // the low end of the music heard now, 0..1; only in the drops
float gHats;        // the hats heard now, 0..1; only in the drops

// ---------------------------------------------------------------------------------------
// The music's clock and the sync tracks

// The spectrum between bins, where the linear filter averages two neighbours.
float spectrum(float bin)
{
    return texture(iSpectrum, vec2(bin / 512.0, 0.25)).r;
}

// What the drops hear. The track is mastered loud, so the lowest bins stay near the top of
// the texture's range; the bass's pluck and the kick's body move the bins just above them
// (bins 3 and 4, 130 and 170 Hz at 44.1 kHz). The hats are a band of noise from 7.5 to
// 13 kHz: two taps there average four of its bins. The thresholds come from the music's own
// levels in the drops.
void listen()
{
    gBass = 0.0;
    gHats = 0.0;
    if (gScene != CityScene && gScene != LatticeScene) return;
    gBass = smoothstep(0.8, 0.97, spectrum(4.0));
    gHats = smoothstep(0.36, 0.56, 0.5 * (spectrum(190.0) + spectrum(250.0)));
}

void setupClock()
{
    gZero = min(iFrame, 0);
    float decay = 1.0 - fract(iTime * BeatsPerSecond);
    float decay2 = decay * decay;
    gAccent = kick * decay2 * decay2 * decay;
    // Tracks hold floats; a value a little off its whole number still means that number.
    gScene = clamp(int(floor(scene + 0.5)), TunnelScene, LatticeScene);
    gPalette = clamp(int(floor(palette + 0.5)), 0, 3);
    listen();
}

// ---------------------------------------------------------------------------------------
// Target 0: the noise table

// One random value per integer cell, from integer arithmetic: cheaper than a fetch.
float cellRandom(vec2 cell)
{
    uint h = uint(ivec2(cell).x) * 1597334677u ^ uint(ivec2(cell).y) * 3812015801u;
    h = (h ^ (h >> 16u)) * 2246822519u;
    return float(h >> 8u) / 16777216.0;
}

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
    return texture(iChannel0, (0.5 + fract(p) * TilePeriod) / iResolution);
}

// ---------------------------------------------------------------------------------------
// Shared pieces

// A sine-like wave of period 1 made of two parabolas: smooth enough for paths and motion,
// and far cheaper than sin() on a software renderer.
float wave(float x)
{
    float u = fract(x) - 0.5;
    return -8.0 * u * (1.0 - 2.0 * abs(u));
}

// A rotation by `turns` whole turns.
mat2 rotation(float turns)
{
    vec2 cs = normalize(vec2(wave(turns + 0.25), wave(turns)));
    return mat2(cs.x, cs.y, -cs.y, cs.x);
}

float box(vec3 p, vec3 size)
{
    vec3 q = abs(p) - size;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

// The ray through uv (height 1, centred) of a camera at eye looking at target; up need not
// be of unit length, and tilting it rolls the camera. Tracks can put the target on the eye
// or the up along the view (without a sync file all of them are 0): the camera then looks
// along z, and takes y, or else x, for its up.
vec3 viewRay(vec3 eye, vec3 target, vec2 uv, float zoom, vec3 up)
{
    vec3 forward = target - eye;
    forward = dot(forward, forward) > 1e-12 ? normalize(forward) : vec3(0.0, 0.0, 1.0);
    vec3 right = cross(forward, up);
    if (dot(right, right) < 1e-12) right = cross(forward, vec3(0.0, 1.0, 0.0));
    if (dot(right, right) < 1e-12) right = cross(forward, vec3(1.0, 0.0, 0.0));
    right = normalize(right);
    return normalize(uv.x * right + uv.y * cross(right, forward) + zoom * forward);
}

// Corner i of a tetrahedron, for normals from four taps.
vec3 tetrahedron(int i)
{
    float y = float((i >> 1) & 1) * 2.0 - 1.0;
    float z = float(i & 1) * 2.0 - 1.0;
    return vec3(y * z, y, z);
}

// Distance fog without an exponential.
float fogAmount(float t, float density)
{
    return 1.0 / (1.0 + density * t * t);
}

// ---------------------------------------------------------------------------------------
// The tunnel

vec2 tunnelPath(float z)
{
    return vec2(1.7 * wave(z * 0.0175), 1.2 * wave(z * 0.0132 + 0.2));
}

float tunnelRib(float z)
{
    return smoothstep(0.45, 0.5, abs(fract(z * 0.5) - 0.5));
}

float tunnelMap(vec3 p)
{
    vec2 a = abs(p.xy - tunnelPath(p.z));
    float octagon = max(max(a.x, a.y), (a.x + a.y) * 0.7071);
    return 1.9 - octagon - 0.16 * tunnelRib(p.z);
}

// A point given across the tunnel's centre line at its depth z.
vec3 inTunnel(vec3 p)
{
    return vec3(tunnelPath(p.z) + p.xy, p.z);
}

vec3 tunnel(vec2 uv)
{
    vec3 eye = inTunnel(camEye);
    vec3 rd = viewRay(eye, inTunnel(camTarget), uv, 1.2, camUp);

    float t = 0.05;
    float glow = 0.0;
    for (int i = gZero; i < 40; ++i) {
        vec3 p = eye + rd * t;
        float d = tunnelMap(p);
        // Light gathered near the ribs along the way: the haze of the tunnel.
        glow += tunnelRib(p.z) / (0.1 + d * d);
        if (d < 0.003 * t || t > 40.0) break;
        t += d * 0.85;
    }
    vec3 p = eye + rd * t;
    vec3 n = vec3(0.0);
    for (int i = gZero; i < 4; ++i) {
        vec3 e = tetrahedron(i);
        n += e * tunnelMap(p + 0.01 * e);
    }
    n = normalize(n);

    // The ribs run through the hues along the tunnel; amber in the intro, all of them in the build.
    float hue = 0.07 + build * fract(p.z * 0.015);
    vec3 ribLight = clamp(abs(fract(hue + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    ribLight = (ribLight * ribLight + 0.02) * (0.5 + 0.5 * build + 0.8 * gAccent);
    // Seams where the octagon's faces meet, lit more as the build goes on.
    vec2 a = abs(p.xy - tunnelPath(p.z));
    float seam = smoothstep(0.04, 0.0, abs(max(a.x, a.y) - (a.x + a.y) * 0.7071));
    float near = fogAmount(t, 0.03);
    float facing = max(dot(n, -rd), 0.0);
    vec3 colour = vec3(0.05, 0.05, 0.07) * (0.1 + facing * facing) * near;
    colour += seam * ribLight * (0.08 + 0.5 * build) * near;
    colour += tunnelRib(p.z) * ribLight;
    colour += glow * ribLight * 0.0012;
    return colour * fogAmount(t, 0.004);
}

// ---------------------------------------------------------------------------------------
// The city

const float CitySpacing = 2.0;
const float CityHalfWidth = 0.62;

float cityHeight(float random)
{
    return 0.3 + 3.4 * random * random;
}

// The distance to the nearest building or the ground.
float cityMap(vec3 p)
{
    vec2 cell = floor(p.xz / CitySpacing);
    vec2 local = p.xz - (cell + 0.5) * CitySpacing;
    float h = cityHeight(cellRandom(cell));
    float d = box(vec3(local.x, p.y - 0.5 * h, local.y), vec3(CityHalfWidth, 0.5 * h, CityHalfWidth));
    // Never step further past the edge of this cell than the gap to the next building.
    vec2 edge = 0.5 * CitySpacing - abs(local);
    d = min(d, min(edge.x, edge.y) + 0.5 * CitySpacing - CityHalfWidth + 0.02);
    return min(d, p.y);
}

// One of four values by a number that is the same for every pixel; selects are cheaper than
// indexing an array on a software renderer.
vec3 pick(int i, vec3 a, vec3 b, vec3 c, vec3 d)
{
    return i == 0 ? a : i == 1 ? b : i == 2 ? c : d;
}

const vec3 Magenta = vec3(1.0, 0.1, 0.6);
const vec3 Cyan = vec3(0.1, 0.7, 1.0);
const vec3 Violet = vec3(0.6, 0.2, 1.0);
const vec3 Amber = vec3(1.0, 0.5, 0.1);

vec3 city(vec2 uv)
{
    vec3 eye = camEye;
    vec3 rd = viewRay(eye, camTarget, uv, 1.3, camUp);

    float t = 0.0;
    float d = 1.0;
    for (int i = gZero; i < 48; ++i) {
        vec3 p = eye + rd * t;
        d = cityMap(p);
        if (d < 0.002 * t || t > 60.0 || p.y > 12.0 && rd.y > 0.0) break;
        t += d;
    }
    vec3 sky = mix(vec3(0.12, 0.03, 0.1), vec3(0.003, 0.0, 0.015), clamp(rd.y * 3.0, 0.0, 1.0));
    if (d > 0.01 * t) return sky;

    vec3 p = eye + rd * t;
    vec3 n = vec3(0.0);
    for (int i = gZero; i < 4; ++i) {
        vec3 e = tetrahedron(i);
        n += e * cityMap(p + 0.004 * e);
    }
    n = normalize(n);
    float r = cellRandom(floor(p.xz / CitySpacing));
    vec3 neon = r < 0.5 ? pick(gPalette, Magenta, Cyan, Violet, Amber) : pick(gPalette, Cyan, Amber, Magenta, Violet);
    vec3 colour;
    if (p.y > 0.01) {
        float wall = 1.0 - abs(n.y);
        colour = vec3(0.025, 0.025, 0.04) * (0.3 + 0.7 * max(n.y, 0.0));
        // Lit windows on the walls, and a neon band under the roofs; some fire with the kick.
        float across = dot(p.xz, vec2(n.z, -n.x)) * 3.0;
        float level = p.y * 4.0;
        // More of them light up while the hats play.
        float window = fract(r * 13.7 + floor(level) * 0.37 + floor(across) * 0.61);
        float lit = step(0.55, window) + step(0.55 - 0.3 * gHats, window) * step(window, 0.55) * 1.6;
        float pane = step(0.25, fract(across)) * step(0.35, fract(level));
        colour += wall * lit * pane * neon * 0.5;
        float h = cityHeight(r);
        float band = smoothstep(h - 0.12, h - 0.08, p.y) - smoothstep(h - 0.04, h, p.y);
        colour += wall * band * neon * (0.9 + 1.6 * gBass + (r > 0.55 ? 6.0 * gAccent : 0.0));
    } else {
        // The streets: a glowing grid between the blocks.
        vec2 g = abs(fract(p.xz / CitySpacing) - 0.5);
        float line = smoothstep(0.025, 0.0, 0.48 - max(g.x, g.y));
        colour = vec3(0.012, 0.012, 0.02) + line * pick(gPalette, Violet, Magenta, Amber, Cyan) * (0.3 + 0.6 * gBass + 2.0 * gAccent);
    }
    return mix(sky, colour, fogAmount(t, 0.0015));
}

// ---------------------------------------------------------------------------------------
// The valley

const float WaterLevel = -0.6;

float riverX(float z)
{
    return 5.0 * wave(z * 0.005);
}

float valleyHeight(vec2 xz)
{
    vec4 n = noiseTile(xz * 0.004);
    float side = abs(xz.x - riverX(xz.y));
    float banks = smoothstep(1.0, 12.0, side);
    return -2.0 + banks * (1.0 + 12.0 * n.r * n.r + 2.5 * n.g + 0.7 * n.b + 0.25 * n.a);
}

// A point given across the river from its course at z.
vec3 byRiver(vec3 p)
{
    return vec3(riverX(p.z) + p.x, p.yz);
}

vec3 valley(vec2 uv)
{
    vec3 eye = byRiver(camEye);
    vec3 rd = viewRay(eye, byRiver(camTarget), uv, 1.4, camUp);
    const vec3 Sun = vec3(0.1476, 0.0984, 0.9841);

    // Once the march has arrived, two more passes through the loop sample the heights beside
    // the hit for its normal: one place in the code that samples the noise table is cheaper.
    float t = 0.3;
    float h = 0.0;
    vec2 slope = vec2(0.0);
    int phase = 0;
    for (int i = gZero; i < 34; ++i) {
        vec3 p = eye + rd * t;
        vec2 beside = phase == 1 ? vec2(0.1, 0.0) : phase == 2 ? vec2(0.0, 0.1) : vec2(0.0);
        float height = valleyHeight(p.xz + beside);
        if (phase == 2) {
            slope.y = h - height;
            break;
        }
        if (phase == 1) {
            slope.x = h - height;
            phase = 2;
        } else {
            h = height;
            float d = p.y - max(h, WaterLevel);
            if (p.y > 14.0 && rd.y > 0.0)
                t = 100.0;
            if (d < 0.004 * t || t > 90.0)
                phase = 1;
            else
                t += d * 0.8;
        }
    }
    vec3 p = eye + rd * t;
    bool water = h < WaterLevel && t <= 90.0;
    bool land = h >= WaterLevel && t <= 90.0;

    // The sky, seen directly or mirrored in the still water.
    vec3 view = water ? rd * vec3(1.0, -1.0, 1.0) : rd;
    float toSun = max(dot(view, Sun), 0.0);
    float halo = toSun * toSun;
    halo *= halo;
    halo *= halo;
    halo *= halo;
    float disc = halo * halo;
    disc *= disc;
    disc *= disc;
    disc *= disc;
    vec3 sky = mix(vec3(0.9, 0.4, 0.25), vec3(0.05, 0.06, 0.2), sqrt(clamp(view.y * 2.5, 0.0, 1.0)));
    sky += vec3(1.0, 0.55, 0.25) * (halo * 0.5 + disc * 6.0);

    vec3 colour = sky;
    if (water) {
        float edge = 1.0 + rd.y;
        edge *= edge;
        colour = sky * (0.15 + 0.7 * edge * edge);
    }
    if (land) {
        vec3 n = normalize(vec3(slope.x, 0.1, slope.y));
        float diffuse = max(dot(n, Sun), 0.0);
        vec3 rock = mix(vec3(0.14, 0.09, 0.08), vec3(0.05, 0.08, 0.04), smoothstep(0.6, 0.9, n.y));
        colour = rock * (diffuse * vec3(1.8, 1.0, 0.55) + vec3(0.1, 0.12, 0.25) * (0.5 + 0.5 * n.y));
    }
    if (t <= 90.0) colour = mix(vec3(0.55, 0.3, 0.25), colour, fogAmount(t, 0.0006));
    return colour;
}

// ---------------------------------------------------------------------------------------
// The lattice

const float LatticeCell = 4.0;

mat2 gSpinA;
mat2 gSpinB;

// The distance to the nearest rod, ring or core, and which it is (0, 1, 2).
vec2 latticeMap(vec3 p)
{
    vec3 q = mod(p, LatticeCell) - 0.5 * LatticeCell;
    float rods = min(min(length(q.xy), length(q.yz)), length(q.xz)) - 0.07;
    vec3 r = q;
    r.xy = gSpinA * r.xy;
    r.yz = gSpinB * r.yz;
    float ring = length(vec2(length(r.xz) - 1.0, r.y)) - 0.15 - 0.05 * gBass - 0.08 * gAccent;
    float core = length(q) - 0.35 - 0.22 * gAccent;
    vec2 nearest = ring < rods ? vec2(ring, 1.0) : vec2(rods, 0.0);
    return core < nearest.x ? vec2(core, 2.0) : nearest;
}

vec3 lattice(vec2 uv)
{
    gSpinA = rotation(iTime * 0.11);
    gSpinB = rotation(iTime * 0.07);
    // The cells' corners lie on whole multiples of LatticeCell: a camera that flies along
    // an axis through them meets nothing.
    vec3 eye = camEye;
    vec3 rd = viewRay(eye, camTarget, uv, 1.0, camUp);

    float t = 0.05;
    vec2 hit = vec2(1.0, 0.0);
    float glow = 0.0;
    for (int i = gZero; i < 44; ++i) {
        hit = latticeMap(eye + rd * t);
        glow += 1.0 / (0.05 + hit.x * hit.x);
        if (hit.x < 0.002 * t || t > 28.0) break;
        t += hit.x;
    }
    vec3 tint = pick(gPalette, vec3(1.0, 0.2, 0.5), vec3(0.2, 0.9, 0.7), vec3(1.0, 0.6, 0.1), vec3(0.4, 0.3, 1.0));
    vec3 rimTint = tint.gbr;
    vec3 haze = tint * (0.01 + glow * 0.00012 * (1.0 + 2.0 * gAccent));

    vec3 p = eye + rd * t;
    vec3 n = vec3(0.0);
    for (int i = gZero; i < 4; ++i) {
        vec3 e = tetrahedron(i);
        n += e * latticeMap(p + 0.004 * e).x;
    }
    n = normalize(n);
    const vec3 Light = vec3(0.5, 0.8, -0.3) * 0.9435;
    float diffuse = max(dot(n, Light), 0.0);
    float specular = max(dot(reflect(rd, n), Light), 0.0);
    specular *= specular;
    specular *= specular;
    specular *= specular;
    float rim = 1.0 - max(dot(n, -rd), 0.0);
    rim *= rim * rim;
    vec3 albedo = hit.y > 1.5 ? tint : hit.y > 0.5 ? vec3(0.35, 0.35, 0.4) : vec3(0.04);
    vec3 colour = albedo * (0.04 + diffuse) + specular * 0.5 + rim * rimTint * 0.4;
    if (hit.y > 1.5) colour += tint * (0.6 + 4.0 * gAccent);
    // The rings glow with the low end; the rods catch a glint of the hats.
    else if (hit.y > 0.5) colour += rimTint * gBass * (0.2 + rim);
    else colour += tint * gHats * 0.35;
    return t > 28.0 ? haze : mix(haze, colour, fogAmount(t, 0.02)) + haze * 0.5;
}

// ---------------------------------------------------------------------------------------
// Passes

vec3 sceneColour(vec2 uv)
{
    if (gScene == CityScene) return city(uv);
    if (gScene == ValleyScene) return valley(uv);
    if (gScene == LatticeScene) return lattice(uv);
    return tunnel(uv);
}

vec3 threeD(vec2 pixel)
{
    int side = max(int(sqrt(float(iSSAA)) + 0.5), 1);
    vec3 sum = vec3(0.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            vec2 offset = (vec2(x, y) + 0.5) / float(side) - 0.5;
            sum += sceneColour((pixel + offset - 0.5 * iResolution) / iResolution.y);
        }
    return sum / float(side * side);
}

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

vec3 post(vec2 pixel)
{
    vec2 uv = pixel / iResolution;

    // The pixel itself, then four taps on a ring around it, each filtered over four texels,
    // whose bright part is the glow; one loop keeps it to one place that samples the target.
    vec3 colour = vec3(0.0);
    vec3 glow = vec3(0.0);
    vec2 tap = vec2(0.0);
    for (int i = gZero; i < 5; ++i) {
        vec3 value = texture(iChannel1, (pixel + tap) / iResolution).rgb;
        if (i == 0) {
            colour = value;
            tap = vec2(0.012 * iResolution.y, 0.005 * iResolution.y);
        } else {
            glow += max(value - 0.8, 0.0);
            tap = vec2(-tap.y, tap.x);
        }
    }
    colour += glow * 0.35;

    // The kick: the whole picture jumps in brightness and decays until the next beat.
    colour = colour * (1.0 + 1.3 * gAccent) + vec3(0.9, 0.85, 1.0) * 0.1 * gAccent;
    // A white flash opening each drop; squared, it fades fast at first.
    float white = max(flash, 0.0);
    colour += white * white * 3.0;

    colour = sqrt(toneMap(colour));
    vec2 centred = uv - 0.5;
    colour *= 1.0 - 0.9 * dot(centred, centred);
    colour += (cellRandom(pixel + vec2(float(iFrame % 64) * 97.0, 0.0)) - 0.5) * 0.045;

    vec4 outline = image(iOutline, iOutlineResolution, pixel, 0.5 * (iResolution - iOutlineResolution));
    colour = mix(colour, outline.rgb * (0.9 + 0.5 * gAccent), outline.a * clamp(title, 0.0, 1.0));

    // The greetings: centred when they fit, drifting past when they do not.
    float x = iGreetingsResolution.x <= 0.92 * iResolution.x
                  ? 0.5 * (iResolution.x - iGreetingsResolution.x)
                  : mix(0.6 * iResolution.x, 0.4 * iResolution.x - iGreetingsResolution.x, greetingsScroll);
    vec2 origin = vec2(x, 0.1 * iResolution.y);
    vec4 text = image(iGreetings, iGreetingsResolution, pixel, origin);
    colour = mix(colour, text.rgb, text.a * clamp(greetings, 0.0, 1.0));

    return clamp(colour, 0.0, 1.0) * (1.0 - clamp(fade, 0.0, 1.0));
}

void main()
{
    setupClock();
    vec2 pixel = gl_FragCoord.xy;
    if (iPass == 0)
        gl_FragColor = precalc(pixel);
    else if (iPass == 1)
        gl_FragColor = vec4(threeD(pixel), 1.0);
    else
        gl_FragColor = vec4(post(pixel), 1.0);
}
