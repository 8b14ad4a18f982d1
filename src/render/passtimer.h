#pragma once

#include "render/framecost.h"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// What each frame costs: the GPU time of every pass, by OpenGL timer queries
// (GL_TIME_ELAPSED), and the CPU time the frame took to submit. It is told the passes of
// each load by name (setPasses) and reports each frame's time of each pass under that
// load's names; the query objects are made then, a set for each frame in flight, never
// per frame. A query's result is read only once the GPU has it, some frames later, so
// measuring never waits for the GPU; FramesInFlight frames may be waiting at once, and a
// frame beyond them waits for the oldest. Without timer queries (an implementation that
// lacks them, or a run told not to use them) only the CPU side is measured.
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

    // The passes that the frames from now on draw, in the order they run. Between two
    // frames only; frames already ended keep their own passes' names, so their results
    // are waited for first. The same names again change nothing.
    void setPasses(PassNames names);

    // The frame about to be drawn, showing seconds of the music.
    void beginFrame(int frame, double seconds);
    // Around each pass of the frame, by its index in the passes set; a pass runs at most
    // once a frame, and one pass is timed at a time.
    void beginPass(int pass);
    void endPass();
    void endFrame();

    // The frames whose costs are known, oldest first; with wait, every frame ended so far.
    std::vector<FrameCost> takeFinished(bool wait = false);

private:
    using Clock = std::chrono::steady_clock;

    struct Slot
    {
        FrameCost cost;
        // A query, a flag and a start for each pass.
        std::vector<GLuint> queries;
        std::vector<std::uint8_t> ran;
        std::vector<Clock::time_point> began;
        bool pending = false;
    };

    // Moves the oldest pending frames whose results are in (all of them, with wait) to
    // _finished, in order; with untilFree, only until the next frame's slot is free.
    void _collect(bool wait, bool untilFree = false);
    // Whether the slot's results are in, reading them into its cost when they are.
    bool _read(Slot &slot, bool wait);

    void _deleteQueries();

    bool _useQueries;
    PassNames _names;
    std::array<Slot, FramesInFlight> _slots;
    std::deque<int> _pending;   // slots of frames ended, oldest first
    int _next = 0;              // the slot of the next frame
    Slot *_current = nullptr;
    int _pass = -1;
    Clock::time_point _frameStart;
    std::vector<FrameCost> _finished;
};
