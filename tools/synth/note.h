#pragma once

#include <cstdint>
#include <vector>

// The sounds the synthesizer makes; the score names them in lower case.
enum class Sound { Kick, Snare, Hat, OpenHat, Bass, Pad, Lead, Riser };
inline constexpr int SoundCount = 8;

// One key press of the score, in samples: which sound, from which sample, how long the key
// is held (the release rings on after it), at which pitches (none for drums, several for a
// chord) and how loud.
struct Note {
    Sound sound;
    std::int64_t start;
    std::int64_t length;
    std::vector<double> frequencies;
    double velocity;
};
