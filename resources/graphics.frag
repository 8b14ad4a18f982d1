#version 130
// Morvelin by Pallisto.
//
// One fragment shader draws every pass:
//   iPass 0  once per load, into target 0: a tileable noise table and a few palettes that
//            every later frame reads instead of computing them again.
//   iPass 1  every frame, into target 1: the ray-marched scene of the current section, in
//            linear HDR colour, iSSAA samples per pixel on a square grid.
//   iPass 2  every frame, onto the screen: glow, beat flashes, tone mapping, vignette, grain,
//            the title outline and the greetings, fades.
//
// Everything follows the music: 122 beats per minute, four beats to the bar.
//   bars  0- 7  intro    tunnel in the dark, fade in, the title outline appears; kick from bar 4
//   bars  8-15  build    the tunnel speeds up and lights up
//   bars 16-31  drop     neon city; a flash on every beat, the camera cuts every four bars
//   bars 32-39  break    no kick: a calm valley at dusk, the greetings
//   bars 40-55  drop 2   a lattice of rings and rods; a flash on every beat, cuts every two bars
//   bars 56-59  ending   back through the tunnel, the kick stops after bar 57, fade to black
// and black after.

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
const float BuildBar = 8.0;
const float DropBar = 16.0;
const float BreakBar = 32.0;
const float Drop2Bar = 40.0;
const float EndingBar = 56.0;
const float EndBar = 60.0;

const int TunnelScene = 0;
const int CityScene = 1;
const int ValleyScene = 2;
const int LatticeScene = 3;

// Layout of target 0. The noise tile has one period in 256 texels and a 257th row and
// column that repeat the first, so the linear filter interpolates across the wrap too.
const float TilePeriod = 256.0;
const int TileTexels = 257;
const float PaletteX = 260.0;
const float PaletteWidth = 256.0;
const int PaletteCount = 6;

const float Pi = 3.14159265;

// ---------------------------------------------------------------------------------------
// The music's clock

float gBeat;        // beats since the start
float gBar;         // bars since the start
float gAccent;      // the kick's accent: 1 on the beat, decaying before the next
int gScene;
float gSceneTime;   // seconds since the current scene began

// How hard the kick of the beat starting at this bar hits; 0 where there is none.
float kickStrength(float bar)
{
    if (bar < 4.0) return 0.0;
    if (bar < BuildBar) return 0.45;
    if (bar < DropBar) return 0.55 + 0.35 * (bar - BuildBar) / (DropBar - BuildBar);
    if (bar < BreakBar) return 1.0;
    if (bar < Drop2Bar) return 0.0;
    if (bar < EndingBar) return 1.0;
    if (bar < EndingBar + 2.0) return 0.6;
    return 0.0;
}

void setupClock()
{
    gBeat = iTime * BeatsPerSecond;
    gBar = gBeat / 4.0;
    float beatBar = floor(floor(gBeat) / 4.0);
    gAccent = kickStrength(beatBar) * exp(-5.0 * fract(gBeat));
    float sceneBar;
    if (gBar < DropBar) { gScene = TunnelScene; sceneBar = 0.0; }
    else if (gBar < BreakBar) { gScene = CityScene; sceneBar = DropBar; }
    else if (gBar < Drop2Bar) { gScene = ValleyScene; sceneBar = BreakBar; }
    else if (gBar < EndingBar) { gScene = LatticeScene; sceneBar = Drop2Bar; }
    else { gScene = TunnelScene; sceneBar = EndingBar; }
    gSceneTime = iTime - sceneBar * 4.0 / BeatsPerSecond;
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

vec3 cosinePalette(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    return a + b * cos(2.0 * Pi * (c * t + d));
}

vec3 paletteRow(int row, float t)
{
    if (row == 0) return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(1.0), vec3(0.00, 0.10, 0.20));   // tunnel
    if (row == 1) return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(1.0, 1.0, 0.5), vec3(0.80, 0.90, 0.30)); // city
    if (row == 2) return cosinePalette(t, vec3(0.5, 0.4, 0.4), vec3(0.5, 0.4, 0.3), vec3(1.0), vec3(0.0, 0.15, 0.25)); // dusk
    if (row == 3) return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(2.0, 1.0, 0.0), vec3(0.50, 0.20, 0.25)); // lattice
    if (row == 4) return cosinePalette(t, vec3(0.8, 0.5, 0.4), vec3(0.2, 0.4, 0.2), vec3(2.0, 1.0, 1.0), vec3(0.0, 0.25, 0.25));
    return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(1.0), vec3(0.30, 0.20, 0.20));
}

vec4 precalc(vec2 pixel)
{
    ivec2 texel = ivec2(pixel);
    if (texel.x < TileTexels && texel.y < TileTexels) {
        // Three octaves in three channels, so one fetch gives a whole fractal sum; the
        // fourth channel holds one random value per texel.
        vec2 p = vec2(texel % 256) / TilePeriod;
        return vec4(periodicNoise(p, 16.0, 0.0), periodicNoise(p, 32.0, 17.0), periodicNoise(p, 64.0, 41.0),
                    hash(vec2(texel % 256) + 0.37));
    }
    if (pixel.x >= PaletteX && pixel.x < PaletteX + PaletteWidth && texel.y < PaletteCount)
        return vec4(clamp(paletteRow(texel.y, (pixel.x - PaletteX) / PaletteWidth), 0.0, 1.0), 1.0);
    return vec4(0.0);
}

// The noise table at p, in periods: r, g, b are octaves of 16, 32 and 64 cells per period.
vec4 noiseTile(vec2 p)
{
    return texture(iChannel0, (0.5 + fract(p) * TilePeriod) / iResolution);
}

// One random value per integer cell.
float cellRandom(vec2 cell)
{
    return texelFetch(iChannel0, ivec2(mod(cell, TilePeriod)), 0).a;
}

vec3 palette(int row, float t)
{
    return texture(iChannel0, vec2(PaletteX + 0.5 + fract(t) * (PaletteWidth - 1.0), float(row) + 0.5) / iResolution).rgb;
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

// A camera at `eye` looking at `target`, ray through uv (height 1, centred).
vec3 viewRay(vec3 eye, vec3 target, vec2 uv, float zoom, float roll)
{
    vec3 forward = normalize(target - eye);
    vec3 right = normalize(cross(forward, vec3(sin(roll), cos(roll), 0.0)));
    vec3 up = cross(right, forward);
    return normalize(uv.x * right + uv.y * up + zoom * forward);
}

// ---------------------------------------------------------------------------------------
// The tunnel

vec2 tunnelPath(float z)
{
    return vec2(1.7 * sin(z * 0.11), 1.2 * sin(z * 0.083 + 1.3));
}

float tunnelRib(float z)
{
    return smoothstep(0.38, 0.5, abs(fract(z * 0.5) - 0.5));
}

float tunnelMap(vec3 p)
{
    vec2 q = p.xy - tunnelPath(p.z);
    vec2 a = abs(q);
    float octagon = max(max(a.x, a.y), (a.x + a.y) * 0.7071);
    return 1.9 - octagon - 0.22 * tunnelRib(p.z);
}

vec3 tunnelNormal(vec3 p)
{
    const vec2 e = vec2(0.01, -0.01);
    return normalize(e.xyy * tunnelMap(p + e.xyy) + e.yyx * tunnelMap(p + e.yyx) +
                     e.yxy * tunnelMap(p + e.yxy) + e.xxx * tunnelMap(p + e.xxx));
}

float tunnelTravel()
{
    // Slow in the intro, faster through the build, slowing down again at the end.
    if (gBar < BuildBar) return iTime * 2.0;
    if (gBar < DropBar) {
        float t = iTime - BuildBar * 4.0 / BeatsPerSecond;
        return BuildBar * 4.0 / BeatsPerSecond * 2.0 + t * 2.0 + t * t * 0.12;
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
    for (int i = 0; i < 48; ++i) {
        vec3 p = eye + rd * t;
        float d = tunnelMap(p);
        // Light gathered near the ribs along the way: the haze of the tunnel.
        glow += tunnelRib(p.z) * 0.012 / (0.08 + d * d);
        if (d < 0.002 * t || t > 40.0) break;
        t += d * 0.85;
    }
    vec3 p = eye + rd * t;
    vec3 n = tunnelNormal(p);
    float rib = tunnelRib(p.z);
    vec3 base = palette(0, p.z * 0.02 + 0.1);
    vec3 ribLight = palette(0, p.z * 0.02 + 0.55) * (0.6 + 2.5 * build + 3.0 * gAccent);
    // A light travelling with the camera and the panel lines along the walls.
    float facing = max(dot(n, -rd), 0.0);
    vec2 q = p.xy - tunnelPath(p.z);
    float panel = smoothstep(0.94, 1.0, abs(sin(atan(q.y, q.x) * 4.0)));
    vec3 colour = base * (0.08 + 0.9 * facing * facing) / (1.0 + 0.04 * t * t);
    colour += panel * base * 0.25 * (0.3 + build);
    colour += rib * ribLight;
    colour += glow * ribLight * 0.05;
    float fog = exp(-0.07 * t);
    return mix(vec3(0.01, 0.005, 0.02), colour, fog);
}

// ---------------------------------------------------------------------------------------
// The city

const float CitySpacing = 2.0;
const float CityHalfWidth = 0.62;

float cityHeight(vec2 cell)
{
    float r = cellRandom(cell);
    return 0.3 + 3.2 * r * r;
}

// The nearest building or the ground, and which of them it is (1 building, 0 ground).
vec2 cityMap(vec3 p)
{
    vec2 cell = floor(p.xz / CitySpacing);
    vec2 local = p.xz - (cell + 0.5) * CitySpacing;
    float h = cityHeight(cell);
    float d = box(vec3(local.x, p.y - 0.5 * h, local.y), vec3(CityHalfWidth, 0.5 * h, CityHalfWidth));
    // Never step past the edge of this cell further than the gap to the next building.
    vec2 edge = 0.5 * CitySpacing - abs(local);
    d = min(d, min(edge.x, edge.y) + 0.5 * CitySpacing - CityHalfWidth + 0.02);
    return d < p.y ? vec2(d, 1.0) : vec2(p.y, 0.0);
}

vec3 cityNormal(vec3 p)
{
    const vec2 e = vec2(0.005, -0.005);
    return normalize(e.xyy * cityMap(p + e.xyy).x + e.yyx * cityMap(p + e.yyx).x +
                     e.yxy * cityMap(p + e.yxy).x + e.xxx * cityMap(p + e.xxx).x);
}

vec3 citySky(vec3 rd)
{
    vec3 horizon = palette(1, 0.05) * 0.5;
    return mix(horizon, vec3(0.01, 0.0, 0.03), sqrt(clamp(rd.y, 0.0, 1.0)));
}

vec3 city(vec2 uv)
{
    // Four camera moves, one per four bars.
    int shot = int(mod(floor((gBar - DropBar) / 4.0), 4.0));
    float s = gSceneTime;
    vec3 eye, target;
    float roll = 0.0;
    if (shot == 0) { eye = vec3(1.0 + s * 1.2, 6.5, s * 3.0); target = eye + vec3(0.4, -2.2, 3.0); }
    else if (shot == 1) { eye = vec3(30.0 * sin(s * 0.05), 9.0, 30.0 * cos(s * 0.05)); target = vec3(0.0, 0.0, 0.0); }
    else if (shot == 2) { eye = vec3(-s * 2.5, 5.2, 7.0 + s * 0.8); target = eye + vec3(-3.0, -1.6, 1.0); roll = 0.2; }
    else { eye = vec3(4.0, 11.0 - s * 0.05, s * 2.0); target = eye + vec3(0.1, -3.0, 1.4); roll = -0.15; }
    vec3 rd = viewRay(eye, target, uv, 1.3, roll);

    float t = 0.0;
    vec2 hit = vec2(0.0);
    bool found = false;
    for (int i = 0; i < 56; ++i) {
        vec3 p = eye + rd * t;
        hit = cityMap(p);
        if (hit.x < 0.002 * t) { found = true; break; }
        t += hit.x;
        if (t > 60.0 || p.y > 12.0 && rd.y > 0.0) break;
    }
    vec3 sky = citySky(rd);
    if (!found) return sky;

    vec3 p = eye + rd * t;
    vec3 n = cityNormal(p);
    vec2 cell = floor(p.xz / CitySpacing);
    float r = cellRandom(cell);
    vec3 neon = palette(1, r * 0.6 + floor(gBar) * 0.13);
    vec3 colour;
    vec3 light = normalize(vec3(-0.4, 0.7, 0.5));
    float diffuse = max(dot(n, light), 0.0);
    if (hit.y > 0.5) {
        colour = vec3(0.04, 0.04, 0.06) * (0.3 + diffuse);
        // Lit windows on the walls, a neon rim on the roofs that fires with the kick.
        float wall = 1.0 - abs(n.y);
        vec2 window = fract(vec2(dot(p.xz, n.zx * vec2(1.0, -1.0)) * 3.0, p.y * 4.0));
        float lit = step(0.45, fract(r * 13.7 + floor(p.y * 4.0) * 0.37 + floor(dot(p.xz, abs(n.zx)) * 3.0) * 0.61));
        colour += wall * lit * step(0.25, window.x) * step(0.35, window.y) * neon * 0.9;
        float roof = smoothstep(cityHeight(cell) - 0.06, cityHeight(cell), p.y);
        float rimPulse = 0.5 + (r > 0.6 ? 6.0 * gAccent : 0.0);
        colour += roof * wall * neon * rimPulse * 2.0;
        colour += n.y * step(0.0, n.y) * neon * 0.05;
    } else {
        // Streets: a glowing grid between the blocks.
        vec2 g = abs(fract(p.xz / CitySpacing) - 0.5);
        float line = smoothstep(0.03, 0.0, abs(max(g.x, g.y) - 0.5 + 0.02));
        colour = vec3(0.02, 0.02, 0.03) * (0.4 + diffuse) + line * palette(1, 0.7) * (0.8 + 2.0 * gAccent);
    }
    float fog = exp(-0.045 * t);
    return mix(sky, colour, fog);
}

// ---------------------------------------------------------------------------------------
// The valley

float valleyHeight(vec2 xz)
{
    vec4 n = noiseTile(xz * 0.006);
    float ridge = 1.0 - abs(2.0 * n.r - 1.0);
    return 9.0 * ridge * ridge + 2.5 * n.g + 0.8 * n.b - 5.0;
}

const float WaterLevel = -1.2;

vec3 valleySky(vec3 rd, vec3 sun)
{
    float up = clamp(rd.y, 0.0, 1.0);
    vec3 sky = mix(palette(2, 0.05) * 1.2, vec3(0.08, 0.1, 0.25), pow(up, 0.5));
    float toSun = max(dot(rd, sun), 0.0);
    sky += vec3(1.0, 0.6, 0.3) * (pow(toSun, 8.0) * 0.5 + pow(toSun, 300.0) * 6.0);
    return sky;
}

vec3 valley(vec2 uv)
{
    float s = gSceneTime;
    vec2 ground = vec2(40.0 + s * 0.6, s * 2.2);
    float h = 0.25 * (valleyHeight(ground) + valleyHeight(ground + vec2(0.0, 4.0)) +
                      valleyHeight(ground + vec2(3.0, 2.0)) + valleyHeight(ground + vec2(-3.0, 2.0)));
    vec3 eye = vec3(ground.x, max(h, WaterLevel) + 2.4, ground.y);
    vec3 rd = viewRay(eye, eye + vec3(0.3 * sin(s * 0.1), -0.22, 1.0), uv, 1.4, 0.0);
    vec3 sun = normalize(vec3(0.2, 0.12, 1.0));
    vec3 sky = valleySky(rd, sun);

    float t = 0.3;
    float d = 1.0;
    for (int i = 0; i < 64; ++i) {
        vec3 p = eye + rd * t;
        d = p.y - max(valleyHeight(p.xz), WaterLevel);
        if (d < 0.003 * t || t > 90.0) break;
        t += d * 0.55;
    }
    if (t > 90.0) return sky;

    vec3 p = eye + rd * t;
    vec3 colour;
    if (valleyHeight(p.xz) < WaterLevel + 0.01) {
        // Still water: the sky mirrored, darker towards the viewer.
        vec3 mirrored = valleySky(reflect(rd, vec3(0.0, 1.0, 0.0)), sun);
        float fresnel = 0.1 + 0.9 * pow(1.0 - max(-rd.y, 0.0), 5.0);
        colour = mirrored * fresnel * 0.8;
    } else {
        const vec2 e = vec2(0.08, 0.0);
        vec3 n = normalize(vec3(valleyHeight(p.xz - e.xy) - valleyHeight(p.xz + e.xy), 2.0 * e.x,
                                valleyHeight(p.xz - e.yx) - valleyHeight(p.xz + e.yx)));
        float diffuse = max(dot(n, sun), 0.0);
        vec3 rock = mix(vec3(0.18, 0.12, 0.1), vec3(0.1, 0.16, 0.06), smoothstep(0.6, 0.9, n.y));
        colour = rock * (diffuse * vec3(1.6, 1.0, 0.6) + vec3(0.12, 0.14, 0.25) * (0.5 + 0.5 * n.y));
    }
    float fog = 1.0 - exp(-0.025 * t);
    return mix(colour, palette(2, 0.08) * 0.9, fog);
}

// ---------------------------------------------------------------------------------------
// The lattice

const float LatticeCell = 4.0;

float latticeMap(vec3 p, out float material)
{
    vec3 q = mod(p, LatticeCell) - 0.5 * LatticeCell;
    float rods = min(min(length(q.xy), length(q.yz)), length(q.xz)) - 0.07;
    vec3 r = q;
    r.xy = rotation(iTime * 0.7) * r.xy;
    r.yz = rotation(iTime * 0.45) * r.yz;
    float ring = length(vec2(length(r.xz) - 1.0, r.y)) - 0.16 - 0.1 * gAccent;
    float core = length(q) - 0.38 - 0.25 * gAccent;
    material = ring < rods ? 1.0 : 0.0;
    if (core < min(ring, rods)) material = 2.0;
    return min(min(rods, ring), core);
}

vec3 latticeNormal(vec3 p)
{
    const vec2 e = vec2(0.005, -0.005);
    float m;
    return normalize(e.xyy * latticeMap(p + e.xyy, m) + e.yyx * latticeMap(p + e.yyx, m) +
                     e.yxy * latticeMap(p + e.yxy, m) + e.xxx * latticeMap(p + e.xxx, m));
}

vec3 lattice(vec2 uv)
{
    // A new direction and colour every two bars.
    float shot = floor((gBar - Drop2Bar) / 2.0);
    float s = gSceneTime;
    vec3 direction = normalize(vec3(sin(shot * 2.4), 0.5 * cos(shot * 1.7), 1.0));
    vec3 eye = vec3(2.0, 2.0, 0.0) + direction * s * 2.5;
    vec3 rd = viewRay(eye, eye + direction + vec3(0.3 * sin(s * 0.7), 0.2 * cos(s * 0.5), 0.0), uv, 1.1,
                      s * 0.2 + shot);

    float t = 0.05;
    float material = 0.0;
    float glow = 0.0;
    for (int i = 0; i < 56; ++i) {
        vec3 p = eye + rd * t;
        float d = latticeMap(p, material);
        glow += 0.01 / (0.05 + d * d);
        if (d < 0.002 * t || t > 30.0) break;
        t += d;
    }
    vec3 fogColour = palette(3, shot * 0.17 + 0.5) * 0.04;
    vec3 tint = palette(3, shot * 0.17);
    vec3 haze = fogColour + tint * glow * 0.004 * (1.0 + 2.0 * gAccent);
    if (t > 30.0) return haze;

    vec3 p = eye + rd * t;
    vec3 n = latticeNormal(p);
    vec3 light = normalize(vec3(0.5, 0.8, -0.3));
    float diffuse = max(dot(n, light), 0.0);
    float specular = pow(max(dot(reflect(rd, n), light), 0.0), 24.0);
    float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
    vec3 albedo = material > 1.5 ? tint : material > 0.5 ? vec3(0.9) : vec3(0.25);
    vec3 colour = albedo * (0.08 + diffuse) + specular * 0.8 + rim * tint * 0.6;
    if (material > 1.5) colour += tint * (0.6 + 5.0 * gAccent);
    float fog = exp(-0.1 * t);
    return mix(haze, colour, fog) + haze * 0.5;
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

// An image drawn at its real size with its bottom-left corner at `origin`; alpha 0 outside.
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
    vec3 colour = texture(iChannel1, uv).rgb;

    // Glow: the bright part of eight taps on a ring around the pixel.
    vec3 glow = vec3(0.0);
    float radius = 0.012 * iResolution.y;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * Pi * 0.25 + 0.4;
        vec3 tap = texture(iChannel1, (pixel + radius * vec2(cos(a), sin(a))) / iResolution).rgb;
        glow += max(tap - 0.7, 0.0);
    }
    colour += glow * 0.18;

    // The kick: the whole picture jumps in brightness and decays until the next beat.
    colour *= 1.0 + 1.2 * gAccent;
    colour += vec3(0.9, 0.85, 1.0) * 0.12 * gAccent;
    // A white flash opening each drop.
    float dropFlash = max(exp(-3.0 * max(gBar - DropBar, 0.0) * 4.0) * step(DropBar, gBar),
                          exp(-3.0 * max(gBar - Drop2Bar, 0.0) * 4.0) * step(Drop2Bar, gBar));
    colour += dropFlash * 2.0;

    colour = toneMap(colour);
    colour = pow(colour, vec3(1.0 / 2.2));

    vec2 centred = uv - 0.5;
    colour *= 1.0 - 0.9 * dot(centred, centred);
    float grain = texelFetch(iChannel0, (ivec2(pixel) + ivec2(iFrame * 71, iFrame * 37)) % 256, 0).a - 0.5;
    colour += grain * 0.05;

    // The title outline, through the second half of the intro and again at the end.
    float title = smoothstep(2.0, 4.0, gBar) * (1.0 - smoothstep(7.25, 8.0, gBar)) +
                  smoothstep(EndingBar, EndingBar + 1.0, gBar);
    if (title > 0.0) {
        vec4 outline = image(iOutline, iOutlineResolution, pixel, 0.5 * (iResolution - iOutlineResolution));
        float flicker = 0.85 + 0.15 * sin(float(iFrame) * 0.7) + 0.4 * gAccent;
        colour = mix(colour, outline.rgb * flicker, outline.a * title);
    }

    // The greetings through the break: centred when they fit, scrolling past when they do not.
    float greetings = smoothstep(BreakBar + 0.5, BreakBar + 1.5, gBar) * (1.0 - smoothstep(Drop2Bar - 1.0, Drop2Bar - 0.25, gBar));
    if (greetings > 0.0) {
        float across = (gBar - BreakBar) / (Drop2Bar - BreakBar);
        float x = iGreetingsResolution.x <= 0.92 * iResolution.x
                      ? 0.5 * (iResolution.x - iGreetingsResolution.x)
                      : mix(0.6 * iResolution.x, 0.4 * iResolution.x - iGreetingsResolution.x, across);
        vec2 origin = vec2(x, 0.12 * iResolution.y);
        vec4 shadow = image(iGreetings, iGreetingsResolution, pixel + vec2(-2.0, 2.0), origin);
        colour *= 1.0 - 0.6 * shadow.a * greetings;
        vec4 text = image(iGreetings, iGreetingsResolution, pixel, origin);
        colour = mix(colour, text.rgb, text.a * greetings);
    }

    float fade = smoothstep(0.0, 2.0, gBar) * (1.0 - smoothstep(EndingBar + 1.0, EndBar, gBar));
    return clamp(colour, 0.0, 1.0) * fade;
}

void main()
{
    vec2 pixel = gl_FragCoord.xy;
    if (iPass == 0) {
        gl_FragColor = precalc(pixel);
        return;
    }
    setupClock();
    if (iPass == 1)
        gl_FragColor = vec4(threeD(pixel), 1.0);
    else
        gl_FragColor = vec4(post(pixel), 1.0);
}
