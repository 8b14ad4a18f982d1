// The timeline's mapping between the music and its columns, as plain values: the time at a
// column and the column of a time, whole and zoomed, and how a zoomed view keeps within
// the music when it is set, zoomed, scrolled, follows the position or the music shortens.

#include "debug/timeaxis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// 60 s across 600 columns, 4 rows a second: whole, a column is a tenth of a second.
constexpr int Width = 600;
const Tempo FourRowsASecond{60.0, 4, 4};

TimeAxis sixtySeconds(double viewStart = 0.0, double viewLength = 0.0, int width = Width)
{
    TimeAxis axis;
    axis.setTempo(FourRowsASecond);
    axis.setWidth(width);
    axis.setDuration(60.0);
    if (viewLength > 0.0)
        axis.setView(viewStart, viewLength);
    return axis;
}

// Column x shows from timeAt(x); a time falls in columnOf's column, clamped to the view's
// first or last however far outside it lies, while xOf says how far outside.
TEST(TimeAxisTest, MapsTimesAndColumnsBothWays)
{
    struct Case
    {
        const char *what;
        TimeAxis axis;
        double seconds;
        int column;
        double x;
    };
    const double huge = 1e300;
    const Case cases[] = {
        {"whole, the start", sixtySeconds(), 0.0, 0, 0.0},
        {"whole, a quarter in", sixtySeconds(), 15.0, 150, 150.0},
        {"whole, within a column", sixtySeconds(), 15.09, 150, 150.9},
        {"whole, the very end is the last column", sixtySeconds(), 60.0, 599, 600.0},
        {"whole, before the music", sixtySeconds(), -5.0, 0, -50.0},
        {"whole, beyond any int", sixtySeconds(), huge, 599, 1e301},
        {"zoomed, the middle", sixtySeconds(30.0, 6.0), 33.0, 300, 300.0},
        {"zoomed, before the view", sixtySeconds(30.0, 6.0), 29.0, 0, -100.0},
        {"zoomed, after the view", sixtySeconds(30.0, 6.0), 59.0, 599, 2900.0},
        {"no width", sixtySeconds(0.0, 0.0, 0), 15.0, 0, 0.0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.axis.columnOf(test.seconds), test.column);
        EXPECT_NEAR(test.axis.xOf(test.seconds), test.x, 1e-9 * std::max(1.0, std::abs(test.x)));
    }

    struct Column
    {
        const char *what;
        TimeAxis axis;
        double x;
        double seconds;
        int row; // the nearest
    };
    const Column columns[] = {
        {"whole, the first", sixtySeconds(), 0.0, 0.0, 0},
        {"whole, on a row", sixtySeconds(), 325.0, 32.5, 130},
        {"whole, nearer the row before", sixtySeconds(), 326.0, 32.6, 130},
        {"whole, nearer the row after", sixtySeconds(), 327.0, 32.7, 131},
        {"whole, past the right edge", sixtySeconds(), 700.0, 60.0, 240},
        {"whole, past the left edge", sixtySeconds(), -40.0, 0.0, 0},
        {"zoomed, the middle", sixtySeconds(30.0, 6.0), 300.0, 33.0, 132},
        {"zoomed, past the left edge", sixtySeconds(30.0, 6.0), -40.0, 30.0, 120},
        {"no width", sixtySeconds(0.0, 0.0, 0), 300.0, 0.0, 0},
    };
    for (const Column &test : columns) {
        SCOPED_TRACE(test.what);
        EXPECT_NEAR(test.axis.timeAt(test.x), test.seconds, 1e-9);
        EXPECT_EQ(test.axis.rowAt(test.x), test.row);
    }

    TimeAxis silent;
    silent.setWidth(Width);
    EXPECT_EQ(silent.columnOf(1.0), 0) << "no music, nothing to lay out";
    EXPECT_EQ(silent.timeAt(300.0), 0.0);
}

// A view is never shorter than ShortestView, lies within the music, and is the whole
// music when it would be as long.
TEST(TimeAxisTest, ViewsKeepWithinTheMusic)
{
    struct Case
    {
        const char *what;
        double start;
        double length;
        double viewStart;
        double viewLength;
        bool zoomed;
    };
    const Case cases[] = {
        {"within", 10.0, 5.0, 10.0, 5.0, true},
        {"past the end", 58.0, 5.0, 55.0, 5.0, true},
        {"before the start", -3.0, 5.0, 0.0, 5.0, true},
        {"too short", 10.0, 0.1, 10.0, TimeAxis::ShortestView, true},
        {"as long as the music", 10.0, 60.0, 0.0, 60.0, false},
        {"longer", 10.0, 70.0, 0.0, 60.0, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        TimeAxis axis = sixtySeconds();
        axis.setView(test.start, test.length);
        EXPECT_DOUBLE_EQ(axis.viewStart(), test.viewStart);
        EXPECT_DOUBLE_EQ(axis.viewLength(), test.viewLength);
        EXPECT_EQ(axis.isZoomed(), test.zoomed);
    }

    // Music that shortens moves a zoomed view back into it, or shows all of it.
    TimeAxis axis = sixtySeconds(50.0, 6.0);
    axis.setDuration(40.0);
    EXPECT_DOUBLE_EQ(axis.viewStart(), 34.0);
    EXPECT_DOUBLE_EQ(axis.viewLength(), 6.0);
    axis.setDuration(5.0);
    EXPECT_FALSE(axis.isZoomed());
    EXPECT_DOUBLE_EQ(axis.viewLength(), 5.0);
}

// Zoomed, the time under the pointer stays under it, the pointer taken within the width;
// a scroll moves a tenth of the view a notch and leaves a whole view whole.
TEST(TimeAxisTest, ZoomsAroundThePointerAndScrolls)
{
    struct Zoom
    {
        const char *what;
        double x;
        double notches;
        double viewStart;
        double viewLength;
    };
    const Zoom zooms[] = {
        {"a quarter across", 150.0, 1.0, 3.0, 48.0},
        {"past the right edge, as at it", 700.0, 1.0, 12.0, 48.0},
        {"out past the whole music", 150.0, -1.0, 0.0, 60.0},
    };
    for (const Zoom &test : zooms) {
        SCOPED_TRACE(test.what);
        TimeAxis axis = sixtySeconds();
        axis.zoomAround(test.x, test.notches);
        EXPECT_NEAR(axis.viewStart(), test.viewStart, 1e-9);
        EXPECT_NEAR(axis.viewLength(), test.viewLength, 1e-9);
    }

    TimeAxis axis = sixtySeconds(30.0, 6.0);
    axis.scroll(1.0);
    EXPECT_NEAR(axis.viewStart(), 29.4, 1e-9) << "a notch up goes towards the start";
    axis.scroll(-2.0);
    EXPECT_NEAR(axis.viewStart(), 30.6, 1e-9);
    TimeAxis whole = sixtySeconds();
    whole.scroll(1.0);
    EXPECT_FALSE(whole.isZoomed());
}

// The position leaving a zoomed view takes the view along; a view the user moved away from
// the position stays where it is.
TEST(TimeAxisTest, FollowsAPositionLeavingTheView)
{
    struct Case
    {
        const char *what;
        TimeAxis axis;
        double from;
        double to;
        bool moved;
        double viewStart;
    };
    const Case cases[] = {
        {"leaving the view", sixtySeconds(30.0, 6.0), 35.0, 37.0, true, 37.0},
        {"leaving it near the end", sixtySeconds(30.0, 6.0), 35.0, 58.0, true, 54.0},
        {"leaving it backwards", sixtySeconds(30.0, 6.0), 31.0, 10.0, true, 10.0},
        {"within it", sixtySeconds(30.0, 6.0), 31.0, 35.0, false, 30.0},
        {"out of it all along", sixtySeconds(30.0, 6.0), 20.0, 40.0, false, 30.0},
        {"into it", sixtySeconds(30.0, 6.0), 20.0, 32.0, false, 30.0},
        {"whole", sixtySeconds(), 20.0, 40.0, false, 0.0},
    };
    for (Case test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(test.axis.follow(test.from, test.to), test.moved);
        EXPECT_DOUBLE_EQ(test.axis.viewStart(), test.viewStart);
    }
}

} // namespace
