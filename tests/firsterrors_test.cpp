// The start of a compiler's log that --check prints: the first lines, none that only
// continues the one before, and how many were left out.

#include "render/firsterrors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the tail of the closing line. Each case writes its own count before it, such as "(3 more
// lines" or "(1 more line", so the plural is checked too. It is a std::string so that a literal
// can be joined to it with +.
const std::string LeftOut = " of the compiler's log left out; debug mode's error screen shows it whole)";

// Mesa's log of a pass that reads iSpectrum without declaring it, its list of overloads
// shortened.
const std::string OverloadLog = "image.frag:3:24: error: `iSpectrum' undeclared\n"
                                "image.frag:3:16: error: no matching function for call to `texture(error, vec2)'; candidates are:\n"
                                "image.frag:3:16: error:    vec4 texture(sampler1D, float)\n"
                                "image.frag:3:16: error:    ivec4 texture(isampler1D, float)\n"
                                "image.frag:3:16: error:    vec4 texture(sampler2D, vec2)\n"
                                "image.frag:3:16: error:    float texture(sampler1DArrayShadow, vec3, float)\n"
                                "image.frag:3:16: error: type mismatch\n"
                                "image.frag:3:11: error: cannot construct `vec4' from a non-numeric data type";

// Lines are numbered from 1, so errors(5) is exactly the start of errors(8) and can stand for the
// part kept. Each line, the last included, ends in a newline.
std::string errors(int count)
{
    std::string log;
    for (int i = 1; i <= count; ++i)
        log += "scene.frag:" + std::to_string(i) + ":5: error: `x" + std::to_string(i) + "' undeclared\n";
    return log;
}

struct Case
{
    const char *name;
    std::string log;
    // The whole result expected, compared exactly: the lines kept and, where lines were dropped,
    // the closing count.
    std::string kept;
};

} // namespace

TEST(FirstErrorsTest, KeepsTheFirstLinesAndCountsTheRest)
{
    // OverloadLog has eight lines: four overloads go, and the four others stay within the limit of
    // five. The log of five lines is passed without its last newline and must come back without
    // one, as nothing was left out.
    const Case cases[] = {
        {"the overloads Mesa lists are left out", OverloadLog,
         "image.frag:3:24: error: `iSpectrum' undeclared\n"
         "image.frag:3:16: error: no matching function for call to `texture(error, vec2)'; candidates are:\n"
         "image.frag:3:16: error: type mismatch\n"
         "image.frag:3:11: error: cannot construct `vec4' from a non-numeric data type\n"
         "(4 more lines" + LeftOut},
        {"the lines past the first five", errors(8), errors(5) + "(3 more lines" + LeftOut},
        {"one line past them", errors(6), errors(5) + "(1 more line" + LeftOut},
        {"a log of five lines as it was", errors(5).substr(0, errors(5).size() - 1), errors(5).substr(0, errors(5).size() - 1)},
        {"a warning and an error as they were",
         "a.frag:2:1: warning: `y' unused\na.frag:3:2: error: syntax error, unexpected IDENTIFIER",
         "a.frag:2:1: warning: `y' unused\na.frag:3:2: error: syntax error, unexpected IDENTIFIER"},
        {"a line that starts with a space continues the one before", "0(4) : error C1008: undefined variable\n    in a call\n",
         "0(4) : error C1008: undefined variable\n(1 more line" + LeftOut},
        {"nothing", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firstErrors(c.log), c.kept) << c.name;
}

// Past the first lines, what continues them counts among the lines left out.
TEST(FirstErrorsTest, TheLimitCountsTheLinesKept)
{
    // One of eight lines is kept, so seven are counted: the four overloads and three errors past
    // the limit.
    EXPECT_EQ(firstErrors(OverloadLog, 1), "image.frag:3:24: error: `iSpectrum' undeclared\n(7 more lines" + LeftOut);
    // Only four lines can be kept, fewer than either limit, so a higher one changes nothing and
    // the overloads still go.
    EXPECT_EQ(firstErrors(OverloadLog, 100), firstErrors(OverloadLog));
}
