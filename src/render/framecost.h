#pragma once

#include <optional>

// What one frame cost: the GPU time of each pass, measured by timer queries, and the CPU
// time of the whole frame. A pass's time is none when it did not run in the frame (the
// precalculation runs after a load only) or when the implementation has no timer queries.
struct FrameCost
{
    int frame = 0;
    // The music's time the frame shows, in seconds.
    double time = 0.0;
    std::optional<double> precalcMs;
    std::optional<double> threeDMs;
    std::optional<double> postMs;
    // The sum of the passes measured on the GPU; none without timer queries.
    std::optional<double> gpuMs;
    double cpuMs = 0.0;

    // The frame's time against the budget: the GPU's when measured, else the CPU's.
    double frameMs() const { return gpuMs.value_or(cpuMs); }
};
