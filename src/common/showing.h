#pragma once

#include "common/production.h"

#include <filesystem>
#include <optional>
#include <utility>

// A size in pixels: width, height.
using Resolution = std::pair<int, int>;

// What one run plays and how: the production, the size and the samples it is drawn at,
// and the settings of the mode that plays it. The application builds it from the
// launcher's choice or the command line and hands it to the mode, whose player keeps it
// for the run; the narrower settings a layer needs (the pipeline's RenderSettings, the
// encoder's) are made from it. The music and the sync tracks are read from its
// production by the mode that plays them, since they live as long as the player does.
struct Showing
{
    // Asked at construction: a test that points the resource directory elsewhere first
    // plays the production there.
    Production production = Production::installed();
    // The size every pass draws at: the window's, or the video's.
    Resolution resolution{1920, 1080};
    // Samples per pixel, handed to the shader, which super-samples itself.
    int superSampling = 1;
    // The presentation in a window instead of full screen.
    bool windowed = false;
    // The music starts again at its end.
    bool loop = false;
    bool mute = false;

    // Debug mode: the picture drawn at 1/renderScale of the window's pixels (1, 2 or 4)
    // until F6 turns it.
    int renderScale = 1;

    // An export's video or a profile's CSV; none for an export means DefaultVideo.
    std::filesystem::path output;
    static constexpr const char *DefaultVideo = "morvelin.mp4";
    std::filesystem::path video() const { return output.empty() ? std::filesystem::path(DefaultVideo) : output; }
    // An export's pictures a second; none means the frame timing's default.
    std::optional<int> framerate;
    // An export's --quality; none means its format's default.
    std::optional<int> quality;
    // An export shows its frames in a small window (true), or needs no display (false).
    bool preview = true;
    // The frames firstFrame to endFrame - 1 of an export or a profile; an end past the
    // music's last frame, or none, means the last.
    int firstFrame = 0;
    std::optional<int> endFrame;
    // A profile measures the GPU's time where OpenGL offers timer queries.
    bool timerQueries = true;
};
