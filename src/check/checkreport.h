#pragma once

#include <ostream>
#include <string>

// What --check prints, as a person reads it: one line per check, "ok", "FAIL" or "skip"
// (a check that needs one that failed), its name, and what it found or why it failed;
// lines that say more of the check above them; warnings, which fail nothing; and a last
// line that sums them up, the failed, the skipped and the warnings apart: "1 of 7 checks
// failed, 2 skipped: ...". Every line goes out as it is made, so that a check that takes
// long shows what came before it.
class CheckReport
{
public:
    enum class Outcome { Passed, Failed, Skipped };

    explicit CheckReport(std::ostream &out);

    // The names' column is at least this wide; a longer name widens it from then on.
    void setNameWidth(std::size_t width);

    void report(Outcome outcome, const std::string &check, const std::string &detail);
    // Something a run will show but that is no fault: counted apart, and fails nothing.
    void warn(const std::string &check, const std::string &detail);
    // A line under the check above, indented to the names' column.
    void note(const std::string &text);

    // The last line; true when every check passed (none failed and none was skipped).
    bool finish();

private:
    void _line(const char *word, const std::string &check, const std::string &detail);

    std::ostream &_out;
    std::size_t _nameWidth = 9;
    int _checks = 0;
    int _failures = 0;
    int _skips = 0;
    int _warnings = 0;
};
