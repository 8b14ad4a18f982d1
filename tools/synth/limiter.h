#pragma once

#include "stereobuffer.h"

// A look-ahead peak limiter for a whole piece at once: the gain is already down when a peak
// arrives, comes down over the look-ahead time and recovers over the release time, so no
// sample passes the ceiling and no gain step is heard as a click.
class Limiter
{
public:
    // ceiling: linear peak level; lookahead and release in samples.
    Limiter(double ceiling, int lookahead, int release);

    void process(StereoBuffer &audio) const;

private:
    double _ceiling;
    int _lookahead;
    int _release;
};
