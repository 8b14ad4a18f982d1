#pragma once

#include <chrono>

// Whether the run, told to end, has left its drawing and is finishing its work in order:
// an export writing the shorter file it was stopped at, which ffmpeg may take seconds to
// close. A signal's watchdog cuts off a run held in the driver after a short grace; a run
// finishing in order it lets finish, within a longer bound, since cutting it off would
// cost the file the stop was meant to keep.
class OrderlyEnd
{
public:
    // Held while the work is finished in order; one or several at a time, any thread.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    // Whether a scope is held now.
    static bool inProgress();
    // When the last scope ended (the clock's epoch while none has ended yet).
    static std::chrono::steady_clock::time_point lastEnded();
};
