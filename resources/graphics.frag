#version 130
// Morvelin by Pallisto.
//
// One fragment shader draws every pass:
//   iPass 0  once per load, into target 0: a tileable noise table and the palettes, which
//            every later frame reads instead of computing them again.
//   iPass 1  every frame, into target 1: the ray-marched scene of the current section, in
//            linear HDR colour, iSSAA samples per pixel on a square grid.
//   iPass 2  every frame, onto the screen: glow, the kick's flashes, tone mapping, vignette,
//            grain, the title outline and the greetings, the fades.
//
// Everything follows the music: 122 beats per minute, four beats to the bar.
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
// Software renderers run both sides of every branch for a block of pixels and only leave a
// loop early, so what is not in a loop costs in every pass and every scene. The repeated work
// (marching, normals, glow taps, noise octaves) therefore sits in loops whose length is not
// known to the compiler (gZero), which keeps them from being unrolled; a scene that is not
// showing costs one pass through each of its loops.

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
const float KickBar = 4.0;
const float BuildBar = 8.0;
const float DropBar = 16.0;
const float BreakBar = 32.0;
const float Drop2Bar = 40.0;
const float EndingBar = 56.0;
const float KickEndBar = 58.0;
const float EndBar = 60.0;

const int TunnelScene = 0;
const int CityScene = 1;
const int ValleyScene = 2;
const int LatticeScene = 3;

// Layout of target 0: the noise tile holds one period in 256 texels plus a 257th row and
// column that repeat the first, so the linear filter interpolates across the wrap as well.
const float TilePeriod = 256.0;
const int TileTexels = 257;

const int PaletteCount = 4;
const int TunnelPalette = 0;
const int CityPalette = 1;
const int DuskPalette = 2;
const int LatticePalette = 3;

const float Pi = 3.14159265;

int gZero;          // always 0, but the compiler cannot know it
float gBeat;        // beats since the start
float gBar;         // bars since the start
float gAccent;      // the kick: its strength on the beat, decaying until the next
int gScene;
float gSceneTime;   // seconds since the current scene began

// ---------------------------------------------------------------------------------------
// The music's clock

// How hard the kick of a beat in this bar hits the picture; 0 where there is no kick.
float kickStrength(float bar)
{
    if (bar < KickBar) return 0.0;
    if (bar < BuildBar) return 0.45;
    if (bar < DropBar) return 0.55 + 0.35 * (bar - BuildBar) / (DropBar - BuildBar);
    if (bar < BreakBar) return 1.0;
    if (bar < Drop2Bar) return 0.0;
    if (bar < EndingBar) return 1.0;
    if (bar < KickEndBar) return 0.6;
    return 0.0;
}

float barSeconds(float bar)
{
    return bar * 4.0 / BeatsPerSecond;
}

void setupClock()
{
    gZero = min(iFrame, 0);
    gBeat = iTime * BeatsPerSecond;
    gBar = gBeat / 4.0;
    gAccent = kickStrength(floor(floor(gBeat) / 4.0)) * exp(-5.0 * fract(gBeat));
    float sceneBar;
    if (gBar < DropBar) { gScene = TunnelScene; sceneBar = 0.0; }
    else if (gBar < BreakBar) { gScene = CityScene; sceneBar = DropBar; }
    else if (gBar < Drop2Bar) { gScene = ValleyScene; sceneBar = BreakBar; }
    else if (gBar < EndingBar) { gScene = LatticeScene; sceneBar = Drop2Bar; }
    else { gScene = TunnelScene; sceneBar = EndingBar; }
    gSceneTime = iTime - barSeconds(sceneBar);
}

// ---------------------------------------------------------------------------------------
// Target 0: the noise table and the palettes

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

// Value noise with `cells` lattice cells across one period of p in [0, 1).
float periodicNoise(vec2 p, float cells, float seed)
{
    vec2 x = p * cells;
    vec2 i = floor(x);
    vec2 f = x - i;
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    float a = hash(mod(i, cells) + seed);
    float b = hash(mod(i + vec2(1.0, 0.0), cells) + seed);
    float c = hash(mod(i + vec2(0.0, 1.0), cells) + seed);
    float d = hash(mod(i + vec2(1.0, 1.0), cells) + seed);
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Cosine palettes, a + b cos(2 pi (c t + d)), one per row.
const vec3 PaletteA[PaletteCount] = vec3[PaletteCount](vec3(0.5), vec3(0.5), vec3(0.55, 0.4, 0.4), vec3(0.5));
const vec3 PaletteB[PaletteCount] = vec3[PaletteCount](vec3(0.5), vec3(0.5), vec3(0.45, 0.4, 0.35), vec3(0.5));
const vec3 PaletteC[PaletteCount] = vec3[PaletteCount](vec3(1.0), vec3(1.0, 1.0, 0.5), vec3(1.0), vec3(2.0, 1.0, 0.0));
const vec3 PaletteD[PaletteCount] =
    vec3[PaletteCount](vec3(0.0, 0.1, 0.2), vec3(0.8, 0.9, 0.3), vec3(0.0, 0.15, 0.25), vec3(0.5, 0.2, 0.25));

vec4 precalc(vec2 pixel)
{
    ivec2 texel = ivec2(pixel);
    if (texel.x < TileTexels && texel.y < TileTexels) {
        // Three octaves in three channels, so that one fetch gives a whole fractal sum;
        // the fourth channel holds one random value per texel.
        vec2 p = vec2(texel % 256) / TilePeriod;
        vec4 value = vec4(0.0, 0.0, 0.0, hash(vec2(texel % 256) + 0.37));
        for (int i = gZero; i < 3; ++i)
            value += periodicNoise(p, float(16 << i), float(i) * 17.0) * vec4(equal(ivec4(i), ivec4(0, 1, 2, 3)));
        return value;
    }
    return vec4(0.0);
}

// The noise table at p, in periods: r, g and b are octaves of 16, 32 and 64 cells a period.
vec4 noiseTile(vec2 p)
{
    return texture(iChannel0, (0.5 + fract(p) * TilePeriod) / iResolution);
}

// One random value per integer cell, from integer arithmetic: cheaper than a fetch.
float cellRandom(vec2 cell)
{
    uint h = uint(ivec2(cell).x) * 1597334677u ^ uint(ivec2(cell).y) * 3812015801u;
    h = (h ^ (h >> 16u)) * 2246822519u;
    return float(h >> 8u) / 16777216.0;
}

// Computed where it is used: on a software renderer a fetch from a float texture costs
// more than the three cosines.
vec3 palette(int row, float t)
{
    return clamp(PaletteA[row] + PaletteB[row] * cos(2.0 * Pi * (PaletteC[row] * t + PaletteD[row])), 0.0, 1.0);
}

// ---------------------------------------------------------------------------------------
// Shared pieces

mat2 rotation(float a)
{
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

float box(vec3 p, vec3 size)
{
    vec3 q = abs(p) - size;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

// The ray through uv (height 1, centred) of a camera at eye looking at target.
vec3 viewRay(vec3 eye, vec3 target, vec2 uv, float zoom, float roll)
{
    vec3 forward = normalize(target - eye);
    vec3 right = normalize(cross(forward, vec3(sin(roll), cos(roll), 0.0)));
    vec3 up = cross(right, forward);
    return normalize(uv.x * right + uv.y * up + zoom * forward);
}

// Corner i of a tetrahedron, for normals from four taps.
vec3 tetrahedron(int i)
{
    float y = float((i >> 1) & 1) * 2.0 - 1.0;
    float z = float(i & 1) * 2.0 - 1.0;
    return vec3(y * z, y, z);
}

// ---------------------------------------------------------------------------------------
// The tunnel

vec2 tunnelPath(float z)
{
    return vec2(1.7 * sin(z * 0.11), 1.2 * sin(z * 0.083 + 1.3));
}

float tunnelRib(float z)
{
    return smoothstep(0.44, 0.5, abs(fract(z * 0.5) - 0.5));
}

float tunnelMap(vec3 p)
{
    vec2 a = abs(p.xy - tunnelPath(p.z));
    float octagon = max(max(a.x, a.y), (a.x + a.y) * 0.7071);
    return 1.9 - octagon - 0.2 * tunnelRib(p.z);
}

float tunnelTravel()
{
    // Slow in the intro, faster through the build, backwards and slower at the end.
    if (gBar < BuildBar) return iTime * 2.0;
    if (gBar < DropBar) {
        float t = iTime - barSeconds(BuildBar);
        return barSeconds(BuildBar) * 2.0 + t * 2.0 + t * t * 0.12;
    }
    return 400.0 - gSceneTime * 3.0;
}

vec3 tunnel(vec2 uv)
{
    float z = tunnelTravel();
    float ahead = gBar >= EndingBar ? -3.0 : 3.0;
    vec3 eye = vec3(tunnelPath(z), z);
    vec3 rd = viewRay(eye, vec3(tunnelPath(z + ahead), z + ahead), uv, 1.2, 0.3 * sin(iTime * 0.3));
    float build = clamp((gBar - BuildBar) / (DropBar - BuildBar), 0.0, 1.0);

    float t = 0.05;
    float glow = 0.0;
    for (int i = gZero; i < 44; ++i) {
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

    vec3 ribLight = palette(TunnelPalette, p.z * 0.02 + 0.55) * (0.8 + 2.5 * build + 2.0 * gAccent);
    vec3 base = palette(TunnelPalette, p.z * 0.013 + 0.1) * 0.35;
    // Seams where the octagon's faces meet, lit as the build goes on.
    vec2 a = abs(p.xy - tunnelPath(p.z));
    float seam = smoothstep(0.05, 0.0, abs(max(a.x, a.y) - (a.x + a.y) * 0.7071));
    // The light travels with the camera.
    float facing = max(dot(n, -rd), 0.0);
    vec3 colour = base * (0.05 + facing * facing) / (1.0 + 0.03 * t * t);
    colour += seam * ribLight * (0.05 + 0.6 * build) / (1.0 + 0.02 * t * t);
    colour += tunnelRib(p.z) * ribLight * 1.5;
    colour += glow * ribLight * 0.0015;
    return mix(vec3(0.005, 0.003, 0.012), colour, exp(-0.06 * t));
}

// ---------------------------------------------------------------------------------------
// The city

const float CitySpacing = 2.0;
const float CityHalfWidth = 0.62;

float cityHeight(vec2 cell)
{
    float r = cellRandom(cell);
    return 0.3 + 3.4 * r * r;
}

// The distance to the nearest building or the ground.
float cityMap(vec3 p)
{
    vec2 cell = floor(p.xz / CitySpacing);
    vec2 local = p.xz - (cell + 0.5) * CitySpacing;
    float h = cityHeight(cell);
    float d = box(vec3(local.x, p.y - 0.5 * h, local.y), vec3(CityHalfWidth, 0.5 * h, CityHalfWidth));
    // Never step further past the edge of this cell than the gap to the next building.
    vec2 edge = 0.5 * CitySpacing - abs(local);
    d = min(d, min(edge.x, edge.y) + 0.5 * CitySpacing - CityHalfWidth + 0.02);
    return min(d, p.y);
}

vec3 citySky(vec3 rd)
{
    return mix(palette(CityPalette, 0.05) * 0.12, vec3(0.002, 0.0, 0.01), sqrt(clamp(rd.y * 2.0, 0.0, 1.0)));
}

vec3 city(vec2 uv)
{
    // Four camera moves, each four bars long.
    int shot = int(mod(floor((gBar - DropBar) / 4.0), 4.0));
    float s = mod(gSceneTime, barSeconds(4.0));
    vec3 eye, target;
    float roll = 0.0;
    if (shot == 0) { eye = vec3(1.0 + s * 1.2, 6.5, s * 3.0); target = eye + vec3(0.4, -2.2, 3.0); }
    else if (shot == 1) { eye = vec3(28.0 * sin(s * 0.08), 9.0, 28.0 * cos(s * 0.08)); target = vec3(0.0, 1.0, 0.0); }
    else if (shot == 2) { eye = vec3(-s * 2.5, 5.2, 7.0 + s * 0.8); target = eye + vec3(-3.0, -1.6, 1.0); roll = 0.2; }
    else { eye = vec3(4.0, 11.0 - s * 0.2, s * 2.0); target = eye + vec3(0.1, -3.0, 1.4); roll = -0.15; }
    vec3 rd = viewRay(eye, target, uv, 1.3, roll);

    float t = 0.0;
    float d = 1.0;
    for (int i = gZero; i < 56; ++i) {
        vec3 p = eye + rd * t;
        d = cityMap(p);
        if (d < 0.002 * t || t > 60.0 || p.y > 12.0 && rd.y > 0.0) break;
        t += d;
    }
    vec3 sky = citySky(rd);
    if (d > 0.01 * t) return sky;

    vec3 p = eye + rd * t;
    vec3 n = vec3(0.0);
    for (int i = gZero; i < 4; ++i) {
        vec3 e = tetrahedron(i);
        n += e * cityMap(p + 0.004 * e);
    }
    n = normalize(n);
    vec2 cell = floor(p.xz / CitySpacing);
    float r = cellRandom(cell);
    float h = cityHeight(cell);
    vec3 neon = palette(CityPalette, r * 0.6 + floor(gBar) * 0.13);
    vec3 moon = normalize(vec3(-0.4, 0.7, 0.5));
    float diffuse = max(dot(n, moon), 0.0);
    vec3 colour;
    if (p.y > 0.01) {
        colour = vec3(0.03, 0.03, 0.05) * (0.2 + diffuse);
        // Lit windows on the walls, and a neon rim on the roofs; some of them fire with the kick.
        float wall = 1.0 - abs(n.y);
        float across = dot(p.xz, vec2(n.z, -n.x)) * 3.0;
        float floorLevel = p.y * 4.0;
        float lit = step(0.5, fract(r * 13.7 + floor(floorLevel) * 0.37 + floor(across) * 0.61));
        float pane = step(0.25, fract(across)) * step(0.35, fract(floorLevel));
        colour += wall * lit * pane * neon * 0.7;
        float roof = smoothstep(h - 0.08, h - 0.02, p.y);
        colour += roof * neon * (0.8 + (r > 0.55 ? 8.0 * gAccent : 0.0)) * 2.0;
    } else {
        // The streets: a glowing grid between the blocks.
        vec2 g = abs(fract(p.xz / CitySpacing) - 0.5);
        float line = smoothstep(0.025, 0.0, 0.48 - max(g.x, g.y));
        colour = vec3(0.015, 0.015, 0.025) * (0.3 + diffuse) + line * palette(CityPalette, 0.7) * (0.6 + 2.0 * gAccent);
    }
    return mix(sky, colour, exp(-0.035 * t));
}

// ---------------------------------------------------------------------------------------
// The valley

const float WaterLevel = -0.6;

float riverX(float z)
{
    return 6.0 * sin(z * 0.021) + 3.0 * sin(z * 0.047 + 1.0);
}

float valleyHeight(vec2 xz)
{
    vec4 n = noiseTile(xz * 0.005);
    float ridge = 1.0 - abs(2.0 * n.r - 1.0);
    float side = xz.x - riverX(xz.y);
    return 7.0 * ridge * ridge + 2.2 * n.g + 0.7 * n.b - 4.5 + min(0.012 * side * side, 9.0);
}

vec3 valleySky(vec3 rd, vec3 sun)
{
    float up = clamp(rd.y, 0.0, 1.0);
    vec3 sky = mix(palette(DuskPalette, 0.04) * 1.4, vec3(0.05, 0.07, 0.2), sqrt(up));
    float toSun = max(dot(rd, sun), 0.0);
    float halo = toSun * toSun;
    halo *= halo;
    halo *= halo;
    float disc = halo * halo;
    disc *= disc;
    disc *= disc;
    disc *= disc;
    disc *= disc;
    return sky + vec3(1.0, 0.55, 0.25) * (halo * 0.6 + disc * 8.0);
}

vec3 valley(vec2 uv)
{
    float z = gSceneTime * 2.5;
    vec3 eye = vec3(riverX(z), WaterLevel + 1.6, z);
    vec3 target = vec3(riverX(z + 12.0), WaterLevel + 1.2, z + 12.0);
    vec3 rd = viewRay(eye, target, uv, 1.4, 0.0);
    vec3 sun = normalize(vec3(0.15, 0.1, 1.0));
    vec3 sky = valleySky(rd, sun);

    float t = 0.3;
    float h = 0.0;
    for (int i = gZero; i < 56; ++i) {
        vec3 p = eye + rd * t;
        h = valleyHeight(p.xz);
        float d = p.y - max(h, WaterLevel);
        if (d < 0.003 * t || t > 90.0) break;
        t += d * 0.6;
    }
    if (t > 90.0) return sky;

    vec3 p = eye + rd * t;
    vec3 colour;
    if (h < WaterLevel) {
        // Still water: the sky mirrored, darker towards the viewer.
        vec3 mirrored = valleySky(reflect(rd, vec3(0.0, 1.0, 0.0)), sun);
        float edge = 1.0 + rd.y;
        edge *= edge;
        colour = mirrored * (0.1 + 0.8 * edge * edge);
    } else {
        vec3 n = vec3(0.0, 0.1, 0.0);
        for (int i = gZero; i < 2; ++i) {
            vec2 offset = i == 0 ? vec2(0.1, 0.0) : vec2(0.0, 0.1);
            float slope = h - valleyHeight(p.xz + offset);
            n += vec3(offset.x, 0.0, offset.y) * slope * 10.0;
        }
        n = normalize(n);
        float diffuse = max(dot(n, sun), 0.0);
        vec3 rock = mix(vec3(0.16, 0.1, 0.08), vec3(0.06, 0.1, 0.04), smoothstep(0.6, 0.9, n.y));
        colour = rock * (diffuse * vec3(1.8, 1.0, 0.55) + vec3(0.1, 0.12, 0.25) * (0.5 + 0.5 * n.y));
    }
    return mix(colour, palette(DuskPalette, 0.06) * 1.1, 1.0 - exp(-0.03 * t));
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
    float ring = length(vec2(length(r.xz) - 1.0, r.y)) - 0.15 - 0.08 * gAccent;
    float core = length(q) - 0.35 - 0.22 * gAccent;
    vec2 nearest = ring < rods ? vec2(ring, 1.0) : vec2(rods, 0.0);
    return core < nearest.x ? vec2(core, 2.0) : nearest;
}

vec3 lattice(vec2 uv)
{
    gSpinA = rotation(iTime * 0.7);
    gSpinB = rotation(iTime * 0.45);
    // A new direction and colour every two bars.
    float shot = floor((gBar - Drop2Bar) / 2.0);
    float s = mod(gSceneTime, barSeconds(2.0));
    vec3 direction = normalize(vec3(sin(shot * 2.4), 0.5 * cos(shot * 1.7), 1.0));
    vec3 eye = vec3(2.0, 2.0, 0.0) + direction * (s * 2.5 + shot * 7.0);
    vec3 rd = viewRay(eye, eye + direction + vec3(0.3 * sin(s * 0.7), 0.2 * cos(s * 0.5), 0.0), uv, 1.1,
                      s * 0.2 + shot);

    float t = 0.05;
    vec2 hit = vec2(1.0, 0.0);
    float glow = 0.0;
    for (int i = gZero; i < 50; ++i) {
        hit = latticeMap(eye + rd * t);
        glow += 1.0 / (0.05 + hit.x * hit.x);
        if (hit.x < 0.002 * t || t > 28.0) break;
        t += hit.x;
    }
    vec3 tint = palette(LatticePalette, shot * 0.17);
    vec3 haze = palette(LatticePalette, shot * 0.17 + 0.5) * 0.02 + tint * glow * 0.0003 * (1.0 + 2.0 * gAccent);
    if (t > 28.0) return haze;

    vec3 p = eye + rd * t;
    vec3 n = vec3(0.0);
    for (int i = gZero; i < 4; ++i) {
        vec3 e = tetrahedron(i);
        n += e * latticeMap(p + 0.004 * e).x;
    }
    n = normalize(n);
    vec3 light = normalize(vec3(0.5, 0.8, -0.3));
    float diffuse = max(dot(n, light), 0.0);
    float specular = max(dot(reflect(rd, n), light), 0.0);
    specular *= specular;
    specular *= specular;
    specular *= specular;
    float rim = 1.0 - max(dot(n, -rd), 0.0);
    rim *= rim * rim;
    vec3 albedo = hit.y > 1.5 ? tint : hit.y > 0.5 ? vec3(0.5, 0.5, 0.55) : vec3(0.06);
    vec3 colour = albedo * (0.05 + diffuse) + specular * 0.6 + rim * tint * 0.5;
    if (hit.y > 1.5) colour += tint * (0.8 + 5.0 * gAccent);
    return mix(haze, colour, exp(-0.09 * t)) + haze * 0.5;
}

// ---------------------------------------------------------------------------------------
// Passes

vec3 scene(vec2 uv)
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
            sum += scene((pixel + offset - 0.5 * iResolution) / iResolution.y);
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
    vec3 colour = texelFetch(iChannel1, ivec2(pixel), 0).rgb;

    // Glow: the bright part of four taps on a ring around the pixel, each filtered over
    // four texels.
    vec3 glow = vec3(0.0);
    vec2 tap = vec2(0.012 * iResolution.y, 0.005 * iResolution.y);
    for (int i = gZero; i < 4; ++i) {
        glow += max(texture(iChannel1, (pixel + tap) / iResolution).rgb - 0.8, 0.0);
        tap = vec2(-tap.y, tap.x);
    }
    colour += glow * 0.35;

    // The kick: the whole picture jumps in brightness and decays until the next beat.
    colour = colour * (1.0 + 1.3 * gAccent) + vec3(0.9, 0.85, 1.0) * 0.1 * gAccent;
    // A white flash opening each drop.
    float sinceDrop = gBar >= Drop2Bar ? gBar - Drop2Bar : gBar - DropBar;
    colour += step(0.0, sinceDrop) * exp(-12.0 * max(sinceDrop, 0.0)) * 3.0;

    colour = sqrt(toneMap(colour));
    vec2 centred = uv - 0.5;
    colour *= 1.0 - 0.9 * dot(centred, centred);
    float grain = texelFetch(iChannel0, (ivec2(pixel) + ivec2(iFrame * 71, iFrame * 37)) % 256, 0).a - 0.5;
    colour += grain * 0.045;

    // The title outline through the second half of the intro, and again at the end.
    float title = smoothstep(2.0, 4.0, gBar) * (1.0 - smoothstep(7.25, 8.0, gBar)) +
                  smoothstep(EndingBar, EndingBar + 1.0, gBar);
    vec4 outline = image(iOutline, iOutlineResolution, pixel, 0.5 * (iResolution - iOutlineResolution));
    colour = mix(colour, outline.rgb * (0.9 + 0.5 * gAccent), outline.a * title);

    // The greetings through the break: centred when they fit, drifting past when they do not.
    float greetings = smoothstep(BreakBar + 0.5, BreakBar + 1.5, gBar) *
                      (1.0 - smoothstep(Drop2Bar - 1.0, Drop2Bar - 0.25, gBar));
    float across = (gBar - BreakBar) / (Drop2Bar - BreakBar);
    float x = iGreetingsResolution.x <= 0.92 * iResolution.x
                  ? 0.5 * (iResolution.x - iGreetingsResolution.x)
                  : mix(0.6 * iResolution.x, 0.4 * iResolution.x - iGreetingsResolution.x, across);
    vec2 origin = vec2(x, 0.1 * iResolution.y);
    float shadow = image(iGreetings, iGreetingsResolution, pixel + vec2(-2.0, 2.0), origin).a;
    colour *= 1.0 - 0.6 * shadow * greetings;
    vec4 text = image(iGreetings, iGreetingsResolution, pixel, origin);
    colour = mix(colour, text.rgb, text.a * greetings);

    float fade = smoothstep(0.0, 2.0, gBar) * (1.0 - smoothstep(EndingBar + 1.0, EndBar, gBar));
    return clamp(colour, 0.0, 1.0) * fade;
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
