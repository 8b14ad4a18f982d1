#pragma once

#include <optional>
#include <string>

// The pictures' clock, the same in every mode: a frame rate, the time each frame shows,
// the frames a music holds and the budget of one frame. Debug mode is capped at the rate,
// an export and a profile step by it, and --check counts the frames an export will have.
class FrameTiming
{
public:
    // The frames a second of every mode; an export may be given another rate.
    static constexpr int DefaultRate = 60;

    constexpr explicit FrameTiming(int rate = DefaultRate) : _rate(rate) {}

    constexpr int rate() const { return _rate; }
    // One frame's time in seconds, and in milliseconds: the budget a frame must stay within
    // to keep the rate.
    constexpr double frameSeconds() const { return 1.0 / _rate; }
    constexpr double budgetMs() const { return 1000.0 / _rate; }
    // The time frame n shows, in seconds: its number over the rate.
    constexpr double frameTime(int frame) const { return double(frame) / _rate; }
    // The frame whose time is nearest to seconds (0 or more).
    int frameAt(double seconds) const;
    // The frames of a music of duration seconds: every n with n / rate < duration.
    int frameCount(double duration) const;

    // The frames [first, end) asked for as first:end of a music of frames frames: an end
    // past the last frame, or none, means the last. None when the request holds none of
    // them.
    struct Range
    {
        int first;
        int end;
        int count() const { return end - first; }
    };
    static std::optional<Range> range(int first, std::optional<int> end, int frames);
    // The reason range() gave none: "the frames 5:3 hold none of the music's 120 frames".
    static std::string emptyRangeMessage(int first, std::optional<int> end, int frames);

private:
    int _rate;
};
