#pragma once

#include "common/showing.h"
#include "render/frametiming.h"

#include <filesystem>
#include <utility>

class SyncStore;
class Track;

// What the picture of a run is made from, fixed for the run: made by the player from its
// Showing and handed to the pipeline it makes on the render thread.
struct RenderSettings
{
    // The size every pass draws at: the window's, or the video's.
    Resolution resolution{1920, 1080};
    // Samples per pixel, handed to the shader, which super-samples itself.
    int superSampling = 1;
    // The production's shader, read anew at every load.
    std::filesystem::path shader;
    // The production's folder: its passes.ini, read at every load, and the root of every
    // pass shader's includes. None: the folder of shader.
    std::filesystem::path folder;
    // The music, for the inputs that listen to it; may be null (silence).
    Track *track = nullptr;
    // The production's sync tracks, for the shader's own uniforms; may be null (all 0).
    SyncStore *sync = nullptr;
    // The final pass draws into an off-screen 8-bit RGBA target of resolution instead of
    // the window, for runs that read their frames back.
    bool offscreenFinal = false;
    // The pictures a second the run aims at: an export's frame rate, or the live modes'.
    double frameRate = FrameTiming::DefaultRate;
    // The pictures' times step by exactly 1 / frameRate (an export) instead of following
    // the music's clock.
    bool fixedTimestep = false;
};
