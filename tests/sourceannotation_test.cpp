// The compiler's log with the shader's own lines put in, from logs as the drivers write them.

#include "debug/sourceannotation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The Mesa log lines are the ones Mesa's compiler wrote for this source; its columns count
// a run of blanks as one.
const std::string Source = "#version 130\n"
                           "void main() {\n"
                           "    gl_FragColor = vec4(notDeclared);\n"
                           "\tfloat x = y;\n"
                           "}\n";

TEST(SourceAnnotationTest, LinesNamingASourceLineAreFollowedByItAndACaret)
{
    struct Case
    {
        const char *name;
        std::string log;
        std::string expected;
    };
    const Case cases[] = {
        {"Mesa, indented by spaces", "0:3(22): error: `notDeclared' undeclared",
         "0:3(22): error: `notDeclared' undeclared\n"
         "    3 |     gl_FragColor = vec4(notDeclared);\n"
         "      |                         ^"},
        {"Mesa, indented by a tab, which becomes spaces", "0:4(12): error: `y' undeclared\n",
         "0:4(12): error: `y' undeclared\n"
         "    4 |     float x = y;\n"
         "      |               ^\n"},
        {"Mesa, several errors, other lines kept as they are",
         "0:3(17): error: cannot construct `vec4' from a non-numeric data type\nsomething else\n0:4(12): error: `y' undeclared",
         "0:3(17): error: cannot construct `vec4' from a non-numeric data type\n"
         "    3 |     gl_FragColor = vec4(notDeclared);\n"
         "      |                    ^\n"
         "something else\n"
         "0:4(12): error: `y' undeclared\n"
         "    4 |     float x = y;\n"
         "      |               ^"},
        {"NVIDIA: a line, no column", "0(3) : error C1008: undefined variable \"notDeclared\"",
         "0(3) : error C1008: undefined variable \"notDeclared\"\n"
         "    3 |     gl_FragColor = vec4(notDeclared);"},
        {"AMD and Apple: a line, no column", "ERROR: 0:2: '' : syntax error\n",
         "ERROR: 0:2: '' : syntax error\n"
         "    2 | void main() {\n"},
        {"a line beyond the source stays alone", "0:99(1): error: unexpected end of file", "0:99(1): error: unexpected end of file"},
        {"a column beyond its line puts the caret after it", "0:5(40): error: here",
         "0:5(40): error: here\n"
         "    5 | }\n"
         "      |  ^"},
        // "#line" numbers lines as the shader likes, beyond what an int holds.
        {"Mesa, a line beyond any int", "0:4000000000(5): error: x", "0:4000000000(5): error: x"},
        {"NVIDIA, a line just past the largest int", "0(2147483648) : error C0000: x",
         "0(2147483648) : error C0000: x"},
        {"AMD, a line of thirty digits", "ERROR: 0:123456789012345678901234567890: x\n",
         "ERROR: 0:123456789012345678901234567890: x\n"},
        {"a column beyond any int is beyond its line", "0:5(4000000000): error: here",
         "0:5(4000000000): error: here\n"
         "    5 | }\n"
         "      |  ^"},
        {"a linker's log names no line", "error: fragment shader lacks `main'\n", "error: fragment shader lacks `main'\n"},
        {"numbers elsewhere in a line are no place", "warning: 0:3 is not at the start", "warning: 0:3 is not at the start"},
        {"a place with no colon after it is no place", "0:3(22) error", "0:3(22) error"},
        {"empty", "", ""},
        // Blanks may come before the colon after a place, and before the place itself.
        {"NVIDIA's colon after a blank", "  0(2)\t: x", "  0(2)\t: x\n    2 | void main() {"},
        {"AMD without blanks", "WARNING:0:2: x", "WARNING:0:2: x\n    2 | void main() {"},
        {"AMD's word alone is no place", "ERRORS: 0:2: x", "ERRORS: 0:2: x"},
        {"Mesa without its closing parenthesis", "0:3(22: x", "0:3(22: x"},
        {"no digits before the colon", ":3(22): x", ":3(22): x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceAnnotation::annotate(c.log, Source), c.expected);
    }
}

// Once ShaderSource has named the files, each place quotes its own file's line; a place in
// a file not known stays alone.
TEST(SourceAnnotationTest, PlacesInNamedFilesQuoteTheirFilesLines)
{
    const std::map<std::string, std::string> sources{
        {"graphics.frag", Source},
        {"lib/noise.glsl", "float noise()\n{\n    return undefinedInside;\n}\n"},
        {"<shadertoy>", "uniform vec3 iResolution;\n"},
    };
    const std::pair<std::string, std::string> cases[] = {
        {"lib/noise.glsl:3:9: error: `undefinedInside' undeclared",
         "lib/noise.glsl:3:9: error: `undefinedInside' undeclared\n"
         "    3 |     return undefinedInside;\n"
         "      |            ^"},
        {"graphics.frag:3:22: error: `notDeclared' undeclared\n",
         "graphics.frag:3:22: error: `notDeclared' undeclared\n"
         "    3 |     gl_FragColor = vec4(notDeclared);\n"
         "      |                         ^\n"},
        {"graphics.frag:2: the include \"x.glsl\" names no file",
         "graphics.frag:2: the include \"x.glsl\" names no file\n"
         "    2 | void main() {"},
        {"<shadertoy>:1:1: error: y", "<shadertoy>:1:1: error: y\n    1 | uniform vec3 iResolution;\n      | ^"},
        {"other.glsl:1:1: error: z", "other.glsl:1:1: error: z"},
        {"0:3(22): error: a number no file has", "0:3(22): error: a number no file has"},
        // Digits after the line with no colon after them are the message's, not a column.
        {"graphics.frag:2:30 x", "graphics.frag:2:30 x\n    2 | void main() {"},
        {"graphics.frag:2::", "graphics.frag:2::\n    2 | void main() {"},
        {"  graphics.frag:2:1: x", "  graphics.frag:2:1: x\n    2 | void main() {\n      | ^"},
        // A name holds no blank, colon or parenthesis, and a line needs its colon.
        {"graphics.frag(2):1: x", "graphics.frag(2):1: x"},
        {"graphics.frag:2 x", "graphics.frag:2 x"},
        {"graphics.frag:x:", "graphics.frag:x:"},
    };
    for (const auto &[log, expected] : cases) {
        SCOPED_TRACE(log);
        EXPECT_EQ(SourceAnnotation::annotate(log, sources), expected);
    }
}

// A log line of tens of megabytes is read in one pass over it, its place found or not.
TEST(SourceAnnotationTest, LogLinesOfTensOfMegabytesAreRead)
{
    const std::string message(30'000'000, 'm');
    const std::string blanks(30'000'000, ' ');
    EXPECT_EQ(SourceAnnotation::annotate("0:2(1): " + message, Source),
              "0:2(1): " + message + "\n    2 | void main() {\n      | ^");
    EXPECT_EQ(SourceAnnotation::annotate(blanks + "0(2)" + blanks + ":", Source),
              blanks + "0(2)" + blanks + ":\n    2 | void main() {");
    EXPECT_EQ(SourceAnnotation::annotate(message + ":1:", Source), message + ":1:");
    EXPECT_EQ(SourceAnnotation::annotate("ERROR:" + blanks + message, Source), "ERROR:" + blanks + message);
}

// A source with CRLF line ends is quoted without its carriage returns, its last line
// too, which has no line end.
TEST(SourceAnnotationTest, CrlfSourcesAreQuotedWithoutTheirCarriageReturns)
{
    const std::string crlf = "void main() {\r\n\tx;\r\n}\r";
    EXPECT_EQ(SourceAnnotation::annotate("0:2(2): a\n0:3(1): b", crlf),
              "0:2(2): a\n"
              "    2 |     x;\n"
              "      |     ^\n"
              "0:3(1): b\n"
              "    3 | }\n"
              "      | ^");
}

// The caret counts characters, not the bytes of UTF-8.
TEST(SourceAnnotationTest, CaretCountsCharacters)
{
    // Column 9 is the blank after the semicolon. Eight characters stand before it, but ten bytes,
    // as é and ü take two each; counted in bytes, the ninth would be the blank after ü, two
    // characters too early.
    EXPECT_EQ(SourceAnnotation::annotate("0:1(9): error: x", "// é ü ; x\n"),
              "0:1(9): error: x\n"
              "    1 | // é ü ; x\n"
              "      |         ^");
}

} // namespace
