#pragma once

#include <optional>
#include <string>

// A place in a source string as a GL compiler's log names it at the start of a line:
// Mesa's "0:LINE(COL)", NVIDIA's "0(LINE)" and AMD's "ERROR: 0:LINE" (or "WARNING: ..."),
// 0 being the source string's number. ShaderSource writes these places by file, and the
// error screen quotes the lines they name. The numbers stay text as the log writes them:
// what one too large for an int means is up to the reader.
struct CompilerLogPlace
{
    // What comes before the place: blanks, and AMD's "ERROR: ".
    std::string lead;
    std::string source;
    std::string line;
    // Only Mesa gives one.
    std::optional<std::string> column;
    // The rest of the log line after the place.
    std::string rest;

    // The place logLine starts with, in any of the three forms.
    static std::optional<CompilerLogPlace> find(const std::string &logLine);
};
