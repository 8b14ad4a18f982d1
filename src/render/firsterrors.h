#pragma once

#include <string>

// The start of a compiler's log, for a report that lists what is wrong rather than a
// screen that shows it all (debug mode's error screen shows the whole log): its first
// lines, at most lines of them, without the lines that only continue the one before (the
// overloads Mesa lists, dozens of them, after "no matching function for call to ...;
// candidates are:"), and a last line saying how many lines of the log were left out.
// A log of no more lines than that, none of them continuing another, comes back as it was.
//
// A line continues the one before when it starts with a space, or when its message, after
// the "error:" or "warning:" that follows its place, starts with one.
constexpr int FirstErrorLines = 5;
std::string firstErrors(const std::string &log, int lines = FirstErrorLines);
