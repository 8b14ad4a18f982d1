// The frame-cost strip's bookkeeping without a widget: up to 60 frames a second arrive,
// and only a frame that changes the colour of its slot asks for the columns over that
// slot, along the strip's rows, to be painted again.

#include "debug/coststrip.h"
#include "debug/timeaxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int Height = 80;
constexpr int Top = Height - CostStrip::Height;

FrameCost frame(double seconds, double ms)
{
    FrameCost cost;
    cost.time = seconds;
    cost.cpuMs = ms;
    return cost;
}

// 60 s across 600 columns: a column holds six slots of a 60th of a second.
TimeAxis sixtySeconds()
{
    TimeAxis axis;
    axis.setWidth(600);
    axis.setDuration(60.0);
    return axis;
}

TEST(CostStripTest, RepaintsOnlyASlotWhoseColourChanged)
{
    TimeAxis axis = sixtySeconds();
    CostStrip strip;
    strip.setDuration(axis.duration());
    const QRect tenSeconds(99, Top, 4, CostStrip::Height); // slot 600, columns 100 and 100.17, a column around
    struct Step
    {
        const char *what;
        FrameCost cost;
        QRect repainted;
    };
    const double budget = CostStrip::FrameBudgetMs;
    const Step steps[] = {
        {"the slot's first frame", frame(10.0, 4.0), tenSeconds},
        {"worse, still within three quarters", frame(10.005, 5.0), {}},
        {"better", frame(10.01, 3.0), {}},
        {"near the budget", frame(10.0, 0.8 * budget), tenSeconds},
        {"over it", frame(10.0, 1.2 * budget), tenSeconds},
        {"over it by more", frame(10.0, 2.0 * budget), {}},
        {"the very end, the last slot", frame(60.0, 4.0), QRect(598, Top, 3, CostStrip::Height)},
        {"after the music", frame(60.5, 4.0), {}},
        {"before it", frame(-0.5, 4.0), {}},
        {"no time measured", frame(20.0, std::numeric_limits<double>::quiet_NaN()), {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(strip.add(step.cost, axis, Height), step.repainted);
    }

    // Zoomed in, the slot's columns are wider; a slot out of the view repaints nothing.
    axis.setView(30.0, 6.0);
    EXPECT_EQ(strip.add(frame(33.0, 4.0), axis, Height), QRect(299, Top, 5, CostStrip::Height));
    EXPECT_EQ(strip.add(frame(15.0, 4.0), axis, Height), QRect());
    EXPECT_TRUE(strip.toolTip(axis, 300).startsWith("Worst frame 4.00 ms")) << strip.toolTip(axis, 300).toStdString();

    // Cleared, a slot's next frame is its first again.
    strip.clear();
    EXPECT_EQ(strip.toolTip(axis, 300), QString());
    EXPECT_EQ(strip.add(frame(33.0, 4.0), axis, Height), QRect(299, Top, 5, CostStrip::Height));

    // Without a music there are no slots to keep a frame in.
    CostStrip silent;
    EXPECT_EQ(silent.add(frame(0.0, 4.0), axis, Height), QRect());
}

} // namespace
