#pragma once

#include <cstdint>

// White noise from a fixed seed (xorshift32), so that every render of the score gives the
// same file, whatever the standard library.
class Noise
{
public:
    explicit Noise(std::uint32_t seed);

    // The next value, evenly spread over [-1, 1).
    double next();

private:
    std::uint32_t _state;
};
