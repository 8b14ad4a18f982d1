/*
 * Formats each outcome as a padded line and counts it, so that finish() can word the closing line
 * and give the verdict. The counters run for the object's whole life, so finish() belongs after
 * the last report() and warn().
 */
#include "check/checkreport.h"

#include <algorithm>

CheckReport::CheckReport(std::ostream &out) : _out(out) {}

void CheckReport::setNameWidth(std::size_t width)
{
    _nameWidth = std::max(_nameWidth, width);
}

void CheckReport::report(Outcome outcome, const std::string &check, const std::string &detail)
{
    // Skipped checks count here too, so the total in the last line covers all of report()'s lines,
    // warnings left out.
    ++_checks;
    const char *word = "ok  ";
    if (outcome == Outcome::Failed) {
        ++_failures;
        word = "FAIL";
    } else if (outcome == Outcome::Skipped) {
        ++_skips;
        word = "skip";
    }
    _line(word, check, detail);
}

void CheckReport::warn(const std::string &check, const std::string &detail)
{
    ++_warnings;
    _line("warn", check, detail);
}

void CheckReport::note(const std::string &text)
{
    _out << std::string(6, ' ') << text << std::endl;
}

void CheckReport::_line(const char *word, const std::string &check, const std::string &detail)
{
    std::string name = check;
    // max() keeps resize() from cutting a longer name: at width 9 "music" gains four spaces, while
    // a name of twelve characters stays whole.
    name.resize(std::max(name.size(), _nameWidth), ' ');
    _out << word << "  " << name << "  " << detail << std::endl;
}

bool CheckReport::finish()
{
    const std::string of = " of " + std::to_string(_checks) + (_checks == 1 ? " check" : " checks");
    const std::string warnings =
        _warnings == 0 ? "" : ", " + std::to_string(_warnings) + (_warnings == 1 ? " warning" : " warnings");
    if (_failures == 0 && _skips == 0) {
        _out << "All " << _checks << " checks passed" << warnings << ": the production is ready to run."
             << std::endl;
    } else if (_failures == 0) {
        _out << _skips << of << " skipped" << warnings << ": the production was not tried whole." << std::endl;
    } else {
        _out << _failures << of << " failed";
        if (_skips > 0)
            _out << ", " << _skips << " skipped";
        _out << warnings << ": the production will not run as it is." << std::endl;
    }
    return _failures == 0 && _skips == 0;
}
