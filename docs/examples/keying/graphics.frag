#version 130
// Keying without an editor: every value below is a sync track, keyed in the control window.
uniform float iTime;
uniform vec2 iResolution;

uniform float fog;          // range 0 2
uniform vec3 skyColor;
struct CamT {
    vec3 pos;               // range -4 4
    float fov;              // range 20 90
};
uniform CamT Cam;

void main() {
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution) / iResolution.y;
    vec3 dir = normalize(vec3(uv * tan(radians(Cam.fov) * 0.5), 1.0));
    // A floor of tiles under the sky, seen from Cam.pos.
    float t = (Cam.pos.y + 1.0) / max(-dir.y, 1e-3);
    vec3 colour = skyColor * (0.6 + 0.4 * dir.y);
    if (dir.y < 0.0) {
        vec2 p = Cam.pos.xz + dir.xz * t + vec2(0.0, iTime);
        float tile = mod(floor(p.x) + floor(p.y), 2.0);
        colour = mix(vec3(0.15, 0.12, 0.1), vec3(0.85, 0.8, 0.7), tile);
        colour = mix(colour, skyColor, 1.0 - exp(-fog * 0.08 * t));
    }
    gl_FragColor = vec4(colour, 1.0);
}
