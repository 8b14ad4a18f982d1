#pragma once

#include <cstddef>
#include <vector>

// A stretch of stereo audio at the music's sample rate, the two channels side by side.
struct StereoBuffer {
    explicit StereoBuffer(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t size() const { return left.size(); }

    std::vector<float> left;
    std::vector<float> right;
};
