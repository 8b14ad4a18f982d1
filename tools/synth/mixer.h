#pragma once

#include "score.h"
#include "stereobuffer.h"

#include <vector>

// Plays every note of the score on its instrument and mixes the instruments into one stereo
// piece: each at its level and place, those that duck pumping under the kick, and the lead's
// and pads' share sent through a ping-pong echo a dotted eighth long.
class Mixer
{
public:
    explicit Mixer(const Score &score);

    StereoBuffer render() const;

private:
    // 1 where no kick sounds, dipping to 0 at each kick and swelling back within a beat.
    std::vector<float> _pump() const;

    const Score &_score;
};
