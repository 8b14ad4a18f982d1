#pragma once

#include "stereobuffer.h"

#include <cstdint>

// A ping-pong echo: what is sent to it comes back first on the left, then on the right, and
// so on, each repeat quieter and duller than the one before.
class Echo
{
public:
    // delay in samples; feedback: the level of each repeat against the one before; damping:
    // how much of the highs each repeat loses, 0 to 1.
    Echo(std::int64_t delay, double feedback, double damping);

    // The repeats of `send`, the same length as it (the dry sound is not included).
    StereoBuffer process(const StereoBuffer &send) const;

private:
    std::int64_t _delay;
    double _feedback;
    double _damping;
};
