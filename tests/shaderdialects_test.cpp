#include "render/dialects/shaderdialect.h"
#include "render/dialects/shaderdialects.h"
#include "render/shadersource.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const ShaderDialect &production()
{
    return ShaderDialects::production();
}

const ShaderDialect &shadertoy()
{
    return ShaderDialects::shadertoy();
}

} // namespace

// A text is in the first dialect of the list that detects it; the production's own takes
// every text the others do not.
TEST(ShaderDialectsTest, ATextIsInTheFirstDialectThatDetectsIt)
{
    struct Case
    {
        const char *text;
        const ShaderDialect *dialect;
    };
    const Case cases[] = {
        {"void main() { gl_FragColor = vec4(1.0); }\n", &production()},
        {"", &production()},
        {"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n", &shadertoy()},
        {"void mainImage (out vec4 c, in vec2 p);\nvoid mainImage(out vec4 c, in vec2 p) { }\n", &shadertoy()},
        {"void mainImage(out vec4 c, in vec2 p) { }\nvoid main() { mainImage(gl_FragColor, vec2(0.0)); }\n",
         &production()},
        {"void mainImage(out vec4 c, in vec2 p) { }\nvoid main\n(\n) { }\n", &production()},
        // Names that only begin or end like the functions are others.
        {"void mainImageOf(out vec4 c) { }\n", &production()},
        {"void my_mainImage(out vec4 c, in vec2 p) { }\n", &production()},
        {"void mainImage(out vec4 c, in vec2 p) { }\nvoid domain() { }\nvoid main2() { }\n", &shadertoy()},
        // A name without its parenthesis defines nothing.
        {"float mainImage;\n", &production()},
        // The list is given the text with its comments blanked.
        {"// void main() { }\nvoid mainImage(out vec4 c, in vec2 p) { }\n", &shadertoy()},
        {"/* void mainImage(out vec4 c, in vec2 p) */\nvoid main() { }\n", &production()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(&ShaderDialects::of(ShaderSource::withoutComments(c.text)), c.dialect);
    }
    ASSERT_FALSE(ShaderDialects::all().empty());
    EXPECT_EQ(ShaderDialects::all().back(), &production());
}

// Which uniforms a program of each dialect has from the inputs, and with which type; any
// other name it declares is a sync track.
TEST(ShaderDialectsTest, EachDialectHasItsInputsNamesTheRestAreSyncTracks)
{
    struct Case
    {
        const char *name;
        const char *production; // its type there; none: a sync track
        const char *shadertoy;
    };
    const Case cases[] = {
        {"iTime", "float", "float"},
        {"iResolution", "vec2", "vec3"},
        {"iChannel0", "sampler2D", "sampler2D"},
        {"iChannel1", "sampler2D", "sampler2D"},
        {"iPass", "int", "int"},
        {"iFrame", "int", "int"},
        {"iSSAA", "int", "int"},
        {"iGreetings", "sampler2D", "sampler2D"},
        {"iGreetingsResolution", "vec2", "vec2"},
        {"iOutline", "sampler2D", "sampler2D"},
        {"iOutlineResolution", "vec2", "vec2"},
        {"iSpectrum", "sampler2D", "sampler2D"},
        {"iTimeDelta", nullptr, "float"},
        {"iFrameRate", nullptr, "float"},
        {"iMouse", nullptr, "vec4"},
        {"iDate", nullptr, "vec4"},
        {"iSampleRate", nullptr, "float"},
        {"iChannelTime", nullptr, "float[4]"},
        {"iChannelResolution", nullptr, "vec3[4]"},
        {"iChannel2", nullptr, "sampler2D"},
        {"iChannel3", nullptr, "sampler2D"},
        {"iGlobalTime", nullptr, "float"},
        {"level", nullptr, nullptr},
        {"iTimes", nullptr, nullptr},
        {"itime", nullptr, nullptr},
    };
    std::set<std::string> named;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        named.insert(c.name);
        for (const auto &[dialect, type] : {std::pair(&production(), c.production), std::pair(&shadertoy(), c.shadertoy)}) {
            EXPECT_EQ(dialect->isBuiltIn(c.name), type != nullptr);
            const auto &names = dialect->names();
            const auto found = std::find_if(names.begin(), names.end(),
                                            [&](const ShaderDialect::Name &name) { return name.name == std::string(c.name); });
            ASSERT_EQ(found != names.end(), type != nullptr);
            if (type) {
                EXPECT_EQ(std::string(found->type), type);
                EXPECT_EQ(dialect->find(found->uniform), &*found);
            }
        }
    }
    // GL's own names are never tracks; each dialect names nothing the table above does not.
    EXPECT_TRUE(production().isBuiltIn("gl_FragCoord"));
    EXPECT_TRUE(shadertoy().isBuiltIn("gl_FragCoord"));
    for (const ShaderDialect *dialect : ShaderDialects::all())
        for (const ShaderDialect::Name &name : dialect->names())
            EXPECT_EQ(named.count(name.name), 1u) << name.name;
}

// Only Shadertoy's dialect wraps its text; its wrapper's main writes the colour the
// version allows, opaque or as mainImage left it.
TEST(ShaderDialectsTest, ShadertoysWrapperSuitsTheVersionAndTheAlpha)
{
    EXPECT_FALSE(production().wrapper(std::nullopt, ShaderSource::Alpha::Opaque));
    struct Case
    {
        std::optional<ShaderDialect::Version> version;
        ShaderSource::Alpha alpha;
        const char *write;
    };
    const Case cases[] = {
        {std::nullopt, ShaderSource::Alpha::Opaque, "    morvelinColour = vec4(colour.rgb, 1.0);\n"},
        {std::nullopt, ShaderSource::Alpha::Kept, "    morvelinColour = colour;\n"},
        {ShaderDialect::Version{120, false}, ShaderSource::Alpha::Opaque, "    gl_FragColor = vec4(colour.rgb, 1.0);\n"},
        {ShaderDialect::Version{100, true}, ShaderSource::Alpha::Kept, "    morvelinColour = colour;\n"},
        {ShaderDialect::Version{130, false}, ShaderSource::Alpha::Kept, "    morvelinColour = colour;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.write);
        const std::optional<ShaderDialect::Wrapper> wrapper = shadertoy().wrapper(c.version, c.alpha);
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->name, "<shadertoy>");
        EXPECT_EQ(wrapper->version, 330);
        EXPECT_EQ(wrapper->before.rfind("uniform vec3 iResolution;\n", 0), 0u);
        EXPECT_NE(wrapper->after.find("mainImage(colour, gl_FragCoord.xy);\n" + std::string(c.write) + "}\n"),
                  std::string::npos)
            << wrapper->after;
        EXPECT_EQ(wrapper->after.find("out vec4 morvelinColour;") != std::string::npos,
                  std::string(c.write).find("morvelinColour") != std::string::npos);
    }
}
