/*
 * Steps a 32-bit state and scales it to a signed fraction.
 */
#include "noise.h"

Noise::Noise(std::uint32_t seed)
    : _state(seed == 0 ? 0x9e3779b9u : seed) // xorshift never leaves zero
{
}

double Noise::next()
{
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    return double(_state) / 2147483648.0 - 1.0;
}
