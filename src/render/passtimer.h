#pragma once

#include "render/framecost.h"
#include "render/shaderinterface.h"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

// What each frame costs: the GPU time of every pass, by OpenGL timer queries
// (GL_TIME_ELAPSED), and the CPU time the frame took to submit. A query's result is read
// only once the GPU has it, some frames later, so measuring never waits for the GPU;
// FramesInFlight frames may be waiting at once, and a frame beyond them waits for the
// oldest. Without timer queries (an implementation that lacks them, or a run told not to
// use them) only the CPU side is measured.
//
// Made, used and destroyed on the render thread with the context current.
class PassTimer
{
public:
    static constexpr int FramesInFlight = 8;

    // Whether the current context offers timer queries (OpenGL 3.3 or GL_ARB_timer_query).
    static bool queriesAvailable();

    explicit PassTimer(bool useQueries = queriesAvailable());
    ~PassTimer();
    PassTimer(const PassTimer &) = delete;
    PassTimer &operator=(const PassTimer &) = delete;

    bool measuresGpu() const { return _useQueries; }

    // The frame about to be drawn, showing seconds of the music.
    void beginFrame(int frame, double seconds);
    // Around each pass of the frame; a pass runs at most once a frame.
    void beginPass(Pass pass);
    void endPass();
    void endFrame();

    // The frames whose costs are known, oldest first; with wait, every frame ended so far.
    std::vector<FrameCost> takeFinished(bool wait = false);

private:
    using Clock = std::chrono::steady_clock;

    struct Slot
    {
        FrameCost cost;
        std::array<GLuint, 3> queries{};
        std::array<bool, 3> ran{};
        std::array<Clock::time_point, 3> began{};
        bool pending = false;
    };

    // Moves the oldest pending frames whose results are in (all of them, with wait) to
    // _finished, in order; with untilFree, only until the next frame's slot is free.
    void _collect(bool wait, bool untilFree = false);
    // Whether the slot's results are in, reading them into its cost when they are.
    bool _read(Slot &slot, bool wait);

    bool _useQueries;
    std::array<Slot, FramesInFlight> _slots;
    std::deque<int> _pending;   // slots of frames ended, oldest first
    int _next = 0;              // the slot of the next frame
    Slot *_current = nullptr;
    int _pass = -1;
    Clock::time_point _frameStart;
    std::vector<FrameCost> _finished;
};
