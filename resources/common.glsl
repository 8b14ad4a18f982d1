// What every shader of the production shares: the sync tracks, the music's clock and the
// drops' ears, and a hash. Included by graphics.frag and by each pass of passes.ini, whose
// own inputs (iTime, iFrame) have the same types in both.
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
//   cut              counts the camera's cuts and the scenes' changes (stepped): when it
//                    changes, the anti-aliasing forgets what the last shot left in its history
// With every track at 0 (no sync file) the picture is a still, dim view down the tunnel.
//
// Software renderers run both sides of every branch for a block of pixels and only leave a
// loop early, so what is not in a loop costs in every pass and every scene. The repeated work
// (marching, normals, glow taps, noise octaves) therefore sits in loops whose length is not
// known to the compiler (gZero), which keeps them from being unrolled; a scene that is not
// showing costs its straight code and one pass through each of its loops.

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
uniform float cut;
uniform sampler2D iSpectrum;

const float BeatsPerSecond = 122.0 / 60.0;

const int TunnelScene = 0;
const int CityScene = 1;
const int ValleyScene = 2;
const int LatticeScene = 3;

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
