#include "render/passtimer.h"

#include <algorithm>
#include <cassert>
#include <utility>

bool PassTimer::queriesAvailable()
{
    return epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query");
}

PassTimer::PassTimer(bool useQueries) : _useQueries(useQueries) {}

PassTimer::~PassTimer()
{
    _deleteQueries();
}

void PassTimer::_deleteQueries()
{
    for (Slot &slot : _slots) {
        if (_useQueries && !slot.queries.empty())
            glDeleteQueries(GLsizei(slot.queries.size()), slot.queries.data());
        slot.queries.clear();
    }
}

void PassTimer::setPasses(PassNames names)
{
    assert(!_current && names);
    if (_names && (_names == names || *_names == *names))
        return;
    // The frames in flight were measured with the queries about to go.
    _collect(true);
    _deleteQueries();
    _names = std::move(names);
    const std::size_t count = _names->size();
    for (Slot &slot : _slots) {
        slot.queries.assign(count, 0);
        if (_useQueries && count > 0)
            glGenQueries(GLsizei(count), slot.queries.data());
        slot.ran.assign(count, false);
        slot.began.assign(count, Clock::time_point());
    }
}

void PassTimer::beginFrame(int frame, double seconds)
{
    assert(!_current);
    Slot &slot = _slots[std::size_t(_next)];
    // The ring is full: the oldest frame's results are needed before its slot is used again.
    if (slot.pending)
        _collect(true, true);
    // The cost's vector keeps its room from frame to frame.
    slot.cost.frame = frame;
    slot.cost.time = seconds;
    slot.cost.passNames = _names;
    slot.cost.passMs.assign(slot.queries.size(), std::nullopt);
    slot.cost.gpuMs.reset();
    slot.cost.cpuMs = 0.0;
    std::fill(slot.ran.begin(), slot.ran.end(), false);
    _current = &slot;
    _frameStart = Clock::now();
}

void PassTimer::beginPass(int pass)
{
    assert(_current && _pass == -1);
    assert(pass >= 0 && std::size_t(pass) < _current->queries.size() && !_current->ran[std::size_t(pass)]);
    _pass = pass;
    if (_useQueries) {
        // What is queued before the pass goes to the GPU first: an implementation that
        // defers drawing would otherwise do the last pass's work inside this one's query.
        glFlush();
        glBeginQuery(GL_TIME_ELAPSED, _current->queries[std::size_t(_pass)]);
    }
    _current->began[std::size_t(_pass)] = Clock::now();
}

void PassTimer::endPass()
{
    assert(_current && _pass != -1);
    if (_useQueries)
        glEndQuery(GL_TIME_ELAPSED);
    _current->ran[std::size_t(_pass)] = true;
    _pass = -1;
}

void PassTimer::endFrame()
{
    assert(_current && _pass == -1);
    _current->cost.cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - _frameStart).count();
    _current->pending = true;
    _pending.push_back(_next);
    _next = (_next + 1) % FramesInFlight;
    _current = nullptr;
}

std::vector<FrameCost> PassTimer::takeFinished(bool wait)
{
    _collect(wait);
    return std::exchange(_finished, {});
}

void PassTimer::_collect(bool wait, bool untilFree)
{
    while (!_pending.empty()) {
        Slot &slot = _slots[std::size_t(_pending.front())];
        if (!_read(slot, wait))
            return;
        slot.pending = false;
        _finished.push_back(slot.cost);
        _pending.pop_front();
        if (untilFree && !_slots[std::size_t(_next)].pending)
            return;
    }
}

bool PassTimer::_read(Slot &slot, bool wait)
{
    if (!_useQueries)
        return true;
    const std::size_t count = slot.queries.size();
    for (std::size_t pass = 0; pass < count; ++pass) {
        if (!slot.ran[pass])
            continue;
        if (!wait) {
            GLint available = GL_FALSE;
            glGetQueryObjectiv(slot.queries[pass], GL_QUERY_RESULT_AVAILABLE, &available);
            if (!available)
                return false;
        }
    }
    double sum = 0.0;
    bool whole = true;
    for (std::size_t pass = 0; pass < count; ++pass) {
        if (!slot.ran[pass])
            continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(slot.queries[pass], GL_QUERY_RESULT, &nanoseconds);
        const double ms = double(nanoseconds) / 1e6;
        const auto now = Clock::now();
        // A pass cannot have taken longer than the time since it began. Mesa's software
        // renderer gives the first pass after a shader is built hours, counted from its
        // clock's zero: that pass is left unmeasured, and the frame's GPU time with it.
        if (ms > std::chrono::duration<double, std::milli>(now - slot.began[pass]).count()) {
            whole = false;
            continue;
        }
        slot.cost.passMs[pass] = ms;
        sum += ms;
    }
    if (whole)
        slot.cost.gpuMs = sum;
    return true;
}
