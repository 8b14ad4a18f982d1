#pragma once

#include "noise.h"
#include "note.h"
#include "stereobuffer.h"

#include <cstdint>

// One of the synthesizer's sounds, played note by note into a stereo buffer. Every note is
// rendered whole, from its start to the end of its release, and added to what the buffer
// already holds, so notes may overlap freely. The noise comes from a seed fixed per sound,
// which makes the render the same every time.
class Instrument
{
public:
    Instrument(Sound sound, int sampleRate);

    void play(const Note &note, StereoBuffer &out);

private:
    void _kick(const Note &note, StereoBuffer &out);
    void _snare(const Note &note, StereoBuffer &out);
    void _hat(const Note &note, StereoBuffer &out, double decay);
    void _bass(const Note &note, StereoBuffer &out);
    void _pad(const Note &note, StereoBuffer &out);
    void _lead(const Note &note, StereoBuffer &out);
    void _riser(const Note &note, StereoBuffer &out);
    static void _add(StereoBuffer &out, std::int64_t index, double left, double right);

    Sound _sound;
    int _sampleRate;
    Noise _noise;
};
