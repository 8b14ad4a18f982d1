/*
 * Checks how a track's keys turn into a value at a fractional row, and how setting and deleting
 * keys reshapes that curve. Each key's interpolation governs the stretch up to the next key, and
 * the shared fixture spaces its keys ten rows apart, so the expected numbers can be worked out by
 * hand. Outside the keys the nearest key's value holds, and a track without keys gives 0.
 */
#include "sync/synctrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Interpolation = SyncTrack::Interpolation;
using Key = SyncTrack::Key;

// One key of each interpolation, so a search that lands on the wrong key shows as the
// wrong curve: 1 held to row 20, straight down to -1 at 30, eased up to 1 at 40, squared
// up to 5 at 50.
SyncTrack everyInterpolation()
{
    SyncTrack track("camera:x");
    track.setKey({10, 1.0f, Interpolation::Step});
    track.setKey({20, 3.0f, Interpolation::Linear});
    track.setKey({30, -1.0f, Interpolation::Smooth});
    track.setKey({40, 1.0f, Interpolation::Ramp});
    track.setKey({50, 5.0f, Interpolation::Linear});
    return track;
}

struct ValueCase
{
    const char *what;
    double row;
    double expected;
};

} // namespace

TEST(SyncTrackTest, ValueAtFollowsEachKeysInterpolation)
{
    const SyncTrack track = everyInterpolation();
    // Smooth at row 32.5 is a quarter in: 0.25 * 0.25 * (3 - 2 * 0.25) = 0.15625 of the way from
    // -1 to 1. Ramp squares instead, so row 49.5 gives 0.95 * 0.95 = 0.9025.
    const ValueCase cases[] = {
        {"far before the first key", -1000.0, 1.0},
        {"just before the first key", 9.999, 1.0},
        {"on the first key", 10.0, 1.0},
        {"step holds", 15.0, 1.0},
        {"step holds up to the next key", 19.999, 1.0},
        {"on a key after a step", 20.0, 3.0},
        {"linear at a quarter", 22.5, 2.0},
        {"linear at a half", 25.0, 1.0},
        {"on a key after linear", 30.0, -1.0},
        {"smooth at a quarter", 32.5, -1.0 + 2.0 * 0.15625},
        {"smooth at a half", 35.0, 0.0},
        {"smooth at three quarters", 37.5, -1.0 + 2.0 * 0.84375},
        {"on a key after smooth", 40.0, 1.0},
        {"ramp at a quarter", 42.5, 1.0 + 4.0 * 0.0625},
        {"ramp at a half", 45.0, 2.0},
        {"ramp near its end", 49.5, 1.0 + 4.0 * 0.9025},
        {"on the last key", 50.0, 5.0},
        {"after the last key", 50.5, 5.0},
        {"far after the last key", 1e9, 5.0},
    };
    // The tolerance is far finer than a float near 4.61, so the curve has to be computed in
    // double.
    for (const ValueCase &c : cases)
        EXPECT_NEAR(track.valueAt(c.row), c.expected, 1e-12) << c.what << " (row " << c.row << ")";
}

TEST(SyncTrackTest, FewKeysGiveConstantValues)
{
    const SyncTrack none("none");
    SyncTrack one("one");
    one.setKey({7, -2.5f, Interpolation::Linear});
    for (const double row : {-5.0, 0.0, 6.5, 7.0, 7.5, 1e6}) {
        EXPECT_EQ(none.valueAt(row), 0.0) << "row " << row;
        // The lone key is Linear but has no next key to run to, so its value holds on both sides.
        EXPECT_EQ(one.valueAt(row), -2.5) << "row " << row;
    }
}

TEST(SyncTrackTest, SetKeyKeepsOneKeyPerRowInOrder)
{
    SyncTrack track("fade");
    track.setKey({30, 3.0f, Interpolation::Step});
    track.setKey({10, 1.0f, Interpolation::Step});
    track.setKey({20, 2.0f, Interpolation::Step});
    track.setKey({0, 0.0f, Interpolation::Step});
    // Replaces row 10 whole. The line now falls from 8 to 2, so row 15 gives 8 - 6 * 0.5 = 5,
    // where the old Step key gave 1.
    track.setKey({10, 8.0f, Interpolation::Linear});
    const std::vector<Key> expected = {
        {0, 0.0f, Interpolation::Step},
        {10, 8.0f, Interpolation::Linear},
        {20, 2.0f, Interpolation::Step},
        {30, 3.0f, Interpolation::Step},
    };
    EXPECT_EQ(track.keys(), expected);
    // The replaced key's interpolation is the one in force.
    EXPECT_DOUBLE_EQ(track.valueAt(15.0), 5.0);
}

TEST(SyncTrackTest, DeleteKeyRemovesOnlyThatRow)
{
    SyncTrack track = everyInterpolation();
    track.deleteKey(25); // no key there
    EXPECT_EQ(track.keys().size(), 5u);
    track.deleteKey(30);
    ASSERT_EQ(track.keys().size(), 4u);
    // Row 20's line now runs to row 40's key.
    EXPECT_DOUBLE_EQ(track.valueAt(30.0), 2.0);
    // With both ends gone, rows 20 and 40 set the values held outside the keys.
    track.deleteKey(10);
    track.deleteKey(50);
    EXPECT_EQ(track.keys().front().row, 20);
    EXPECT_EQ(track.keys().back().row, 40);
    EXPECT_DOUBLE_EQ(track.valueAt(0.0), 3.0);
    EXPECT_DOUBLE_EQ(track.valueAt(100.0), 1.0);
}

