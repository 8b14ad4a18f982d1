#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names of a load's passes, in the order they run. One list is shared by every frame
// of the load, so a frame's cost carries its passes' names without copying a string.
using PassNames = std::shared_ptr<const std::vector<std::string>>;

// The fixed passes of a production without passes.ini, indexed by Pass: "precalc", "3d",
// "post".
inline const PassNames &fixedPassNames()
{
    static const PassNames names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"precalc", "3d", "post"});
    return names;
}

// What one frame cost: the GPU time of each pass of its load, measured by timer queries,
// and the CPU time of the whole frame. A pass's time is none when it did not run in the
// frame (a pass that runs once runs after a load only) or when the implementation has no
// timer queries.
struct FrameCost
{
    int frame = 0;
    // The music's time the frame shows, in seconds.
    double time = 0.0;
    // The passes of the load that drew the frame; passMs has a time for each, by index.
    // Null, with no times, for a frame measured before any passes were known.
    PassNames passNames;
    std::vector<std::optional<double>> passMs;
    // The sum of the passes measured on the GPU; none without timer queries.
    std::optional<double> gpuMs;
    double cpuMs = 0.0;

    // The frame's time against the budget: the GPU's when measured, else the CPU's.
    double frameMs() const { return gpuMs.value_or(cpuMs); }
    // The time of the pass called name; none when it did not run or the load has no such pass.
    std::optional<double> passMsOf(std::string_view name) const
    {
        if (passNames)
            for (std::size_t i = 0; i < passNames->size() && i < passMs.size(); ++i)
                if ((*passNames)[i] == name)
                    return passMs[i];
        return std::nullopt;
    }
};
