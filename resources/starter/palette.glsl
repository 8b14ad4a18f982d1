// Colours for graphics.frag, which includes this file: a file of its own keeps the
// shader short, and debug mode reloads the picture when either file is saved.

const float Turn = 6.2831853;

// A colour for every t, cycling smoothly as t grows by 1: each channel is a cosine, the
// three a third of a turn apart. Change the offsets for other hues.
vec3 palette(float t)
{
    return 0.5 + 0.5 * cos(Turn * (t + vec3(0.0, 0.33, 0.67)));
}
