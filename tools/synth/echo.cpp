/*
 * Two ring buffers feed each other crosswise, and since they are local to process, each call
 * starts from silence and drops repeats beyond the input's length.
 */
#include "echo.h"

#include <vector>

Echo::Echo(std::int64_t delay, double feedback, double damping)
    : _delay(delay)
    , _feedback(feedback)
    , _damping(damping)
{
}

StereoBuffer Echo::process(const StereoBuffer &send) const
{
    StereoBuffer wet(send.size());
    // The delay must be at least 1, as the index wraps by this size.
    std::vector<double> left(std::size_t(_delay), 0.0);
    std::vector<double> right(std::size_t(_delay), 0.0);
    double dullLeft = 0.0;
    double dullRight = 0.0;
    std::size_t at = 0;
    for (std::size_t n = 0; n < send.size(); ++n) {
        const double fromLeft = left[at];
        const double fromRight = right[at];
        wet.left[n] = float(fromLeft);
        wet.right[n] = float(fromRight);
        // One-pole low-passes in the loop: every pass around it takes off more of the highs.
        dullLeft += (1.0 - _damping) * (fromLeft - dullLeft);
        dullRight += (1.0 - _damping) * (fromRight - dullRight);
        // With feedback 0.5 and no damping, a 1.0 on both inputs returns as 1.0 left, 0.5 right,
        // then 0.25 left.
        left[at] = 0.5 * (send.left[n] + send.right[n]) + _feedback * dullRight;
        right[at] = _feedback * dullLeft;
        at = (at + 1) % left.size();
    }
    return wet;
}
