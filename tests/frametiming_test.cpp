#include "render/frametiming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

TEST(FrameTimingTest, FrameCountIsEveryFrameWhoseTimeIsBeforeTheEnd)
{
    const std::tuple<double, int, int> cases[] = {
        {2.0, 60, 120}, {1.99, 60, 120}, {0.02, 60, 2}, {0.0, 60, 0}, {1.0 / 60, 60, 1},
        {0.1 + 0.2, 60, 19}, {10.0, 30, 300}, {119.0 / 60, 60, 119}, {3600.0, 60, 216000},
    };
    for (const auto &[duration, framerate, frames] : cases)
        EXPECT_EQ(FrameTiming(framerate).frameCount(duration), frames) << duration << " s at " << framerate;
}

// What first:end renders of a music of 120 frames; one rule for the command line's
// check, the export's and the profile's.
TEST(FrameTimingTest, RangeClipsToTheMusicAndRefusesAnEmptyOne)
{
    struct Case
    {
        int first;
        std::optional<int> end;
        std::optional<std::pair<int, int>> range;
    };
    const Case cases[] = {
        {0, std::nullopt, std::pair{0, 120}}, {0, 60, std::pair{0, 60}},     {100, 5000, std::pair{100, 120}},
        {119, 120, std::pair{119, 120}},      {120, std::nullopt, std::nullopt}, {120, 130, std::nullopt},
        {-1, 10, std::nullopt},               {50, 50, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ":" + (c.end ? std::to_string(*c.end) : ""));
        const auto range = FrameTiming::range(c.first, c.end, 120);
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(std::pair(range->first, range->end), *c.range);
            EXPECT_EQ(range->count(), c.range->second - c.range->first);
        } else {
            EXPECT_EQ(FrameTiming::emptyRangeMessage(c.first, c.end, 120),
                      "the frames " + std::to_string(c.first) + ":" + std::to_string(c.end.value_or(120)) +
                          " hold none of the music's 120 frames");
        }
    }
}

// A frame shows its number over the rate; the budget is one frame's time.
TEST(FrameTimingTest, TimesAndBudgetFollowTheRate)
{
    const FrameTiming live;
    EXPECT_EQ(live.rate(), 60);
    EXPECT_EQ(live.frameTime(0), 0.0);
    EXPECT_EQ(live.frameTime(90), 1.5);
    EXPECT_DOUBLE_EQ(live.budgetMs(), 1000.0 / 60.0);
    EXPECT_DOUBLE_EQ(live.frameSeconds(), 1.0 / 60.0);
    const FrameTiming slow(24);
    EXPECT_EQ(slow.frameTime(48), 2.0);
    EXPECT_DOUBLE_EQ(slow.budgetMs(), 1000.0 / 24.0);
}

} // namespace

// The nearest frame of a time: a time a frame shows gives that frame back, however it was
// summed up, and nothing before 0.
TEST(FrameTimingTest, FrameAtIsTheNearestFrame)
{
    const FrameTiming timing;
    double summed = 0.0;
    for (int n = 0; n < 600; ++n, summed += timing.frameSeconds()) {
        EXPECT_EQ(timing.frameAt(timing.frameTime(n)), n);
        EXPECT_EQ(timing.frameAt(summed), n);
    }
    const std::pair<double, int> cases[] = {{0.0083, 0}, {0.0084, 1}, {1.99, 119}, {-0.5, 0}};
    for (const auto &[seconds, frame] : cases)
        EXPECT_EQ(timing.frameAt(seconds), frame) << seconds;
}
