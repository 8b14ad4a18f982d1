// The lines of a check: each outcome's word in a column of its own, names padded to a
// column that widens for a longer one, notes indented under the names, and a last line
// that counts the failed, the skipped and the warnings apart, each in the singular or
// plural it needs.

#include "check/checkreport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = CheckReport::Outcome;

std::string lastLine(const std::string &text)
{
    const std::string trimmed = text.substr(0, text.size() - 1);
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

TEST(CheckReportTest, TheLastLineCountsFailuresSkipsAndWarningsApart)
{
    const struct
    {
        const char *name;
        std::vector<Outcome> outcomes;
        int warnings;
        bool passed;
        const char *summary;
    } cases[] = {
        {"all passed", {Outcome::Passed, Outcome::Passed}, 0, true,
         "All 2 checks passed: the production is ready to run."},
        {"all passed, one warning", {Outcome::Passed, Outcome::Passed}, 1, true,
         "All 2 checks passed, 1 warning: the production is ready to run."},
        {"skipped only", {Outcome::Passed, Outcome::Skipped}, 2, false,
         "1 of 2 checks skipped, 2 warnings: the production was not tried whole."},
        {"failed and skipped", {Outcome::Failed, Outcome::Skipped, Outcome::Skipped, Outcome::Passed}, 0, false,
         "1 of 4 checks failed, 2 skipped: the production will not run as it is."},
        {"failed, skipped and warned", {Outcome::Failed, Outcome::Skipped, Outcome::Passed}, 3, false,
         "1 of 3 checks failed, 1 skipped, 3 warnings: the production will not run as it is."},
        {"one check that failed", {Outcome::Failed}, 0, false,
         "1 of 1 check failed: the production will not run as it is."},
    };
    for (const auto &c : cases) {
        std::ostringstream out;
        CheckReport report(out);
        for (const Outcome outcome : c.outcomes)
            report.report(outcome, "music", "found");
        for (int i = 0; i < c.warnings; ++i)
            report.warn("images", "a placeholder");
        EXPECT_EQ(report.finish(), c.passed) << c.name;
        EXPECT_EQ(lastLine(out.str()), c.summary) << c.name;
    }
}

TEST(CheckReportTest, NamesLineUpInAColumnThatWidensForALongerOne)
{
    std::ostringstream out;
    CheckReport report(out);
    report.report(Outcome::Passed, "music", "a");
    report.setNameWidth(13);
    report.report(Outcome::Failed, "pass buffer_a", "b");
    report.note("1. buffer_a  c");
    report.warn("images", "d");
    // A narrower width than the column's leaves it as it is.
    report.setNameWidth(4);
    report.report(Outcome::Skipped, "frame", "e");
    report.finish();
    EXPECT_EQ(out.str(), "ok    music      a\n"
                         "FAIL  pass buffer_a  b\n"
                         "      1. buffer_a  c\n"
                         "warn  images         d\n"
                         "skip  frame          e\n"
                         "1 of 3 checks failed, 1 skipped, 1 warning: the production will not run as it is.\n");
}

} // namespace
