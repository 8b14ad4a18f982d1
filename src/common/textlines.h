#pragma once

#include <string>
#include <vector>

// What a carriage return before a newline is to the reader of the lines: part of the line
// (a shader's text goes to its compiler as written) or the end of a CRLF line (a text
// shown or quoted to a person).
enum class CarriageReturn { Keep, Drop };

// The lines of a text, split at each '\n'. A newline ends its line: "a\nb\n" and "a\nb"
// are both the two lines "a" and "b", "a\n\n" is "a" and "", and an empty text has none.
// With CarriageReturn::Drop, a '\r' that ends a line goes with its newline.
std::vector<std::string> splitLines(const std::string &text, CarriageReturn carriageReturn = CarriageReturn::Keep);
