#pragma once

// A pixel's colour as 8-bit RGB levels, for tests that compare what a file holds with
// what was rendered.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

using Colour = std::array<int, 3>;

inline std::string text(const Colour &c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// The most levels any channel differs by.
inline int largestDifference(const Colour &a, const Colour &b)
{
    int largest = 0;
    for (int channel = 0; channel < 3; ++channel)
        largest = std::max(largest, std::abs(a[channel] - b[channel]));
    return largest;
}
