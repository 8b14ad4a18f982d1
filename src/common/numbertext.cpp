#include "common/numbertext.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <system_error>

namespace {

// The longest fixed form of a finite double: the digits of the largest (309) or the
// shortest form of the smallest subnormal (some 330 characters), a sign and a point.
constexpr std::size_t LongestFixed = 400;

} // namespace

std::string shortestFixed(double value)
{
    char text[LongestFixed];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    assert(result.ec == std::errc());
    return std::string(text, result.ptr);
}

std::string shortestDecimal(double value)
{
    std::string number = shortestFixed(value);
    if (number.find_first_of(".ni") == std::string::npos)
        number += ".0";
    return number;
}

std::string fixedDecimals(double value, int decimals)
{
    assert(decimals >= 0);
    std::string text(LongestFixed + std::size_t(std::max(decimals, 0)), '\0');
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    assert(result.ec == std::errc());
    text.resize(std::size_t(result.ptr - text.data()));
    return text;
}
