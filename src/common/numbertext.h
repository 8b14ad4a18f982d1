#pragma once

#include <string>

// Numbers written for programs to read back (ffmpeg's arguments, a CSV table, the times an
// export prints) and for people: always in fixed notation, since a reader may not take
// "1e-05", and always with a dot, whatever the locale, since std::to_chars knows none.

// The shortest text that reads back as the same double: "2", "0.0001", "0.30000000000000004".
std::string shortestFixed(double value);
// The same with at least one digit after the point: "2.0", "0.0001". Not a number and the
// infinities stay "nan", "inf" and "-inf".
std::string shortestDecimal(double value);
// Rounded to decimals digits after the point: fixedDecimals(2.0 / 3, 2) is "0.67".
std::string fixedDecimals(double value, int decimals);
