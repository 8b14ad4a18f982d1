#pragma once

// Profiling: where a production's frame time goes. ProfilePlayer renders a range of frames
// off-screen as fast as it can and measures each pass (PassTimer); ProfileReport writes
// the measurements as CSV, plots them over the music and sums them up by sections.

#include "render/renderer.h"

#include <filesystem>
#include <optional>

// The production's frames first to end - 1 rendered with no window and no display, at the
// music's times n / 60, with no music playing and nothing encoded, each pass's cost
// measured. At the end (also when stopped early) the report of the frames measured goes
// to the CSV file and a plot beside it, and its summary to standard output.
class ProfilePlayer : public Renderer
{
    Q_OBJECT

public:
    explicit ProfilePlayer(Showing showing = {}, QObject *parent = nullptr);

    // The settings of the run; set before start().
    void setOutput(const std::filesystem::path &csv);
    const std::filesystem::path &output() const;
    // As an export's: an end past the music's last frame, or none, means the last.
    void setFrames(int first, std::optional<int> end);
    // Measures the CPU side only, as where OpenGL offers no timer queries.
    void setTimerQueries(bool use);
};
