/*
 * Converts between seconds and frame numbers and clips requested frame ranges to the music.
 */
#include "render/frametiming.h"

#include <algorithm>
#include <cmath>

int FrameTiming::frameCount(double duration) const
{
    // The rounded product may be one off where duration * rate is nearly whole.
    int count = std::max(0, int(std::ceil(duration * _rate)));
    // At 60 frames a second, 1.01 s gives 60.6, so 61: frame 60 shows 1.0 s, inside the music, and
    // frame 61 would fall past its end.
    while (count > 0 && frameTime(count - 1) >= duration)
        --count;
    while (frameTime(count) < duration)
        ++count;
    return count;
}

std::optional<FrameTiming::Range> FrameTiming::range(int first, std::optional<int> end, int frames)
{
    // With 120 frames, 5:200 becomes 5 to 120.
    const int last = std::min(end.value_or(frames), frames);
    if (first < 0 || first >= last)
        return std::nullopt;
    return Range{first, last};
}

std::string FrameTiming::emptyRangeMessage(int first, std::optional<int> end, int frames)
{
    return "the frames " + std::to_string(first) + ":" + std::to_string(end.value_or(frames)) +
           " hold none of the music's " + std::to_string(frames) + " frames";
}

int FrameTiming::frameAt(double seconds) const
{
    return std::max(0, int(std::lround(seconds * _rate)));
}
