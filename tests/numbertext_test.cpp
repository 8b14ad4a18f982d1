// Numbers as text in fixed notation: the shortest that reads back, with or without a digit
// after the point, and rounded to a number of decimals; from the smallest double to the
// largest, none in exponent form.

#include "common/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

TEST(NumberTextTest, ShortestTextsReadBackAsTheSameDouble)
{
    const struct
    {
        double value;
        const char *fixed;
        const char *decimal;
    } cases[] = {
        {0.0, "0", "0.0"},
        {2.0, "2", "2.0"},
        {-0.5, "-0.5", "-0.5"},
        {1.0 / 60, "0.016666666666666666", "0.016666666666666666"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {123456.789, "123456.789", "123456.789"},
        {0.0001, "0.0001", "0.0001"},
        {1.5e-7, "0.00000015", "0.00000015"},
        {1e16, "10000000000000000", "10000000000000000.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shortestFixed(c.value), c.fixed);
        EXPECT_EQ(shortestDecimal(c.value), c.decimal);
        EXPECT_EQ(std::stod(shortestDecimal(c.value)), c.value) << c.decimal;
    }
}

TEST(NumberTextTest, TheLongestDoublesAreWrittenWhole)
{
    const double smallest = std::numeric_limits<double>::denorm_min();
    const std::string tiny = shortestDecimal(smallest);
    EXPECT_EQ(tiny.size(), 2 + 323 + 1u) << "0. and the zeros before the 5";
    // std::stod refuses a subnormal (strtod reports it as an underflow); strtod reads it.
    EXPECT_EQ(std::strtod(tiny.c_str(), nullptr), smallest);

    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(shortestFixed(-largest).size(), 1 + 309u);
    EXPECT_EQ(std::stod(shortestDecimal(largest)), largest);
    EXPECT_EQ(fixedDecimals(largest, 20).size(), 309 + 1 + 20u);
}

TEST(NumberTextTest, NotANumberAndTheInfinitiesHaveNoPointAdded)
{
    EXPECT_EQ(shortestDecimal(std::nan("")), "nan");
    EXPECT_EQ(shortestDecimal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortestDecimal(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(NumberTextTest, FixedDecimalsRoundTheDoubleAsItIs)
{
    const struct
    {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {2.0 / 3, 2, "0.67"},
        {1000.0 / 60, 2, "16.67"},
        {5.0, 0, "5"},
        {3.0, 3, "3.000"},
        {1234.5678, 3, "1234.568"},
        // 0.125 is exact and halfway: to even. 2.675 is a hair below, 1.005 too.
        {0.125, 2, "0.12"},
        {2.675, 2, "2.67"},
        {1.005, 2, "1.00"},
        {-0.004, 2, "-0.00"},
        {1e-7, 6, "0.000000"},
        {1e21, 1, "1000000000000000000000.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fixedDecimals(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}

} // namespace
