// The ray-marched scenes, in linear HDR colour: the tunnel, the city, the valley and the
// lattice, as the sync's scene track picks them. Includes common.glsl and noise.glsl before
// it; the noise table is on iChannel0.

// Samples per pixel chosen in the launcher: 1, 4, 9 or 16.
uniform int iSSAA;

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

// A camera's place and axes; zoom is the distance of the picture's plane, in its heights.
struct Camera
{
    vec3 eye;
    vec3 right;
    vec3 up;
    vec3 forward;
    float zoom;
};

// A camera at eye looking at target; up need not be of unit length, and tilting it rolls
// the camera. Tracks can put the target on the eye or the up along the view (without a sync
// file all of them are 0): the camera then looks along z, and takes y, or else x, for its up.
Camera camera(vec3 eye, vec3 target, vec3 up, float zoom)
{
    vec3 forward = target - eye;
    forward = dot(forward, forward) > 1e-12 ? normalize(forward) : vec3(0.0, 0.0, 1.0);
    vec3 right = cross(forward, up);
    if (dot(right, right) < 1e-12) right = cross(forward, vec3(0.0, 1.0, 0.0));
    if (dot(right, right) < 1e-12) right = cross(forward, vec3(1.0, 0.0, 0.0));
    right = normalize(right);
    return Camera(eye, right, cross(right, forward), forward, zoom);
}

// The ray through uv (height 1, centred).
vec3 cameraRay(Camera c, vec2 uv)
{
    return normalize(uv.x * c.right + uv.y * c.up + c.zoom * c.forward);
}

// Where point shows in the camera's picture, in uv as cameraRay takes it; z is its depth
// along the view, not above 0 behind the camera.
vec3 cameraProject(Camera c, vec3 point)
{
    vec3 d = point - c.eye;
    float z = dot(d, c.forward);
    return vec3(c.zoom * vec2(dot(d, c.right), dot(d, c.up)) / max(z, 1e-6), z);
}

vec3 viewRay(vec3 eye, vec3 target, vec2 uv, float zoom, vec3 up)
{
    return cameraRay(camera(eye, target, up, zoom), uv);
}

// How far along its ray the last scene drawn met what it shows (or gave up): the
// anti-aliasing finds from it where the point was in the last frame.
float gDepth;

const float TunnelZoom = 1.2;
const float CityZoom = 1.3;
const float ValleyZoom = 1.4;
const float LatticeZoom = 1.0;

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
    vec3 rd = viewRay(eye, inTunnel(camTarget), uv, TunnelZoom, camUp);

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
    gDepth = t;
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
    vec3 rd = viewRay(eye, camTarget, uv, CityZoom, camUp);

    float t = 0.0;
    float d = 1.0;
    for (int i = gZero; i < 48; ++i) {
        vec3 p = eye + rd * t;
        d = cityMap(p);
        if (d < 0.002 * t || t > 60.0 || p.y > 12.0 && rd.y > 0.0) break;
        t += d;
    }
    vec3 sky = mix(vec3(0.12, 0.03, 0.1), vec3(0.003, 0.0, 0.015), clamp(rd.y * 3.0, 0.0, 1.0));
    gDepth = t;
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
    vec3 rd = viewRay(eye, byRiver(camTarget), uv, ValleyZoom, camUp);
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
    gDepth = t;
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
    vec3 rd = viewRay(eye, camTarget, uv, LatticeZoom, camUp);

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
    gDepth = t;
    return t > 28.0 ? haze : mix(haze, colour, fogAmount(t, 0.02)) + haze * 0.5;
}

// ---------------------------------------------------------------------------------------
// The picture

vec3 sceneColour(vec2 uv)
{
    if (gScene == CityScene) return city(uv);
    if (gScene == ValleyScene) return valley(uv);
    if (gScene == LatticeScene) return lattice(uv);
    return tunnel(uv);
}

// The camera of the scene showing now, as its scene function makes it.
Camera sceneCamera()
{
    if (gScene == CityScene) return camera(camEye, camTarget, camUp, CityZoom);
    if (gScene == ValleyScene) return camera(byRiver(camEye), byRiver(camTarget), camUp, ValleyZoom);
    if (gScene == LatticeScene) return camera(camEye, camTarget, camUp, LatticeZoom);
    return camera(inTunnel(camEye), inTunnel(camTarget), camUp, TunnelZoom);
}

// The pixel's colour, and in w the mean depth of what it shows: iSSAA samples on a square
// grid over it, the grid moved by jitter (within -0.5..0.5 of one of its cells) so that
// frames jittered in turn fill in between the grid's points. Call setupClock() first.
vec4 scenePixel(vec2 pixel, vec2 resolution, vec2 jitter)
{
    gNoiseSize = vec2(textureSize(iChannel0, 0));
    int side = max(int(sqrt(float(iSSAA)) + 0.5), 1);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            vec2 offset = (vec2(x, y) + 0.5 + jitter) / float(side) - 0.5;
            sum.rgb += sceneColour((pixel + offset - 0.5 * resolution) / resolution.y);
            sum.a += gDepth;
        }
    return sum / float(side * side);
}
