// The slider ranges a shader's text gives its sync tracks' uniforms.

#include "render/inputs/uniformranges.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ranges = SyncStore::Ranges;
using Range = SyncStore::Range;

// Each row is a shader source of its own with the complete set of ranges expected from it, so a
// uniform that wrongly gains a range fails as surely as one that loses its own.
TEST(UniformRangesTest, ReadsTheRangeCommentOfEachDeclaration)
{
    struct Case
    {
        const char *name;
        std::string source;
        Ranges ranges;
    };
    // Signs and exponents are part of the numbers: "-1.5, +2e1" gives -1.5 to 20. Struct members
    // are keyed once for each uniform of that type, as "Cam:pos" and "Other:pos", and roll,
    // without a comment, gets no entry.
    const Case cases[] = {
        {"float", "uniform float fog; // range 0 2\n", {{"fog", Range{0.0f, 2.0f}}}},
        {"vector, comma, signs, exponent", "uniform highp vec3 sky;\t// colour: range -1.5, +2e1\n", {{"sky", Range{-1.5f, 20.0f}}}},
        {"several names share it", "uniform float a, b, c; // range 1 3\n",
         {{"a", Range{1.0f, 3.0f}}, {"b", Range{1.0f, 3.0f}}, {"c", Range{1.0f, 3.0f}}}},
        {"block comment on the line", "uniform float fog; /* range 0 4 */\n", {{"fog", Range{0.0f, 4.0f}}}},
        {"struct members by the uniform's group",
         "struct CamT {\n  vec3 pos; // range -10 10\n  float fov; // range 20 90\n  float roll;\n};\nuniform CamT Cam;\nuniform CamT Other;\n",
         {{"Cam:pos", Range{-10.0f, 10.0f}}, {"Cam:fov", Range{20.0f, 90.0f}},
          {"Other:pos", Range{-10.0f, 10.0f}}, {"Other:fov", Range{20.0f, 90.0f}}}},
        {"low not below high", "uniform float fog; // range 2 2\nuniform float mist; // range 3 1\n", {}},
        {"not numbers, or a word containing range", "uniform float fog; // range a b\nuniform float g; // arrange 0 1\n", {}},
        {"no comment, a comment on another line", "// range 0 1\nuniform float fog;\n", {}},
        {"commented out", "/* uniform float fog; // range 0 1\n*/ uniform float mist;\n", {}},
        {"a local, not a uniform", "void main() { float fog = 1.0; // range 0 1\n}\n", {}},
        {"minified onto one line", "uniform float a;uniform float b;void main(){gl_FragColor=vec4(a,b,0,1);} // range 0 5",
         {{"a", Range{0.0f, 5.0f}}, {"b", Range{0.0f, 5.0f}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UniformRanges::read(c.source), c.ranges);
    }
}

// Read in one pass: a line of tens of megabytes, as minified shaders have, takes no
// recursion and no more than linear time.
TEST(UniformRangesTest, ALineOfTensOfMegabytesIsRead)
{
    std::string source = "uniform float fog; // range 0 2 ";
    // 30 << 20 is 31,457,280 characters, all inside the comment that began on the first line. The
    // range before them must still be read.
    source.append(30u << 20, 'x');
    source += "\nuniform float mist;";
    // These declarations, about 4.5 million characters, share one line with mist. No range comment
    // follows, so mist must be missing from the result.
    for (int i = 0; i < 200000; ++i)
        source += "vec4 v" + std::to_string(i) + "=vec4(1.0);";
    EXPECT_EQ(UniformRanges::read(source), (Ranges{{"fog", Range{0.0f, 2.0f}}}));
}

} // namespace
