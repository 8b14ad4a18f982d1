/*
 * Recognises a shader by its mainImage, and builds the text that makes it a whole fragment shader:
 * uniform declarations before it and a main after it. The list of names is the production's with
 * iResolution retyped and Shadertoy's own inputs added.
 */
#include "render/dialects/shadertoydialect.h"

#include "render/dialects/productiondialect.h"

#include <iterator>

namespace {

// What Shadertoy declares for every shader, in the order of its documentation, and
// iGlobalTime, the name older shaders know iTime by.
constexpr const char *WrapperUniforms = R"(uniform vec3 iResolution;
uniform float iTime;
uniform float iTimeDelta;
uniform int iFrame;
uniform float iFrameRate;
uniform float iChannelTime[4];
uniform vec3 iChannelResolution[4];
uniform vec4 iMouse;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform sampler2D iChannel2;
uniform sampler2D iChannel3;
uniform vec4 iDate;
uniform float iSampleRate;
uniform float iGlobalTime;
)";

} // namespace

bool ShadertoyDialect::detects(const std::string &code) const
{
    // A text that has its own main is not taken, since the wrapper would add a second one.
    return definesFunction(code, "mainImage") && !definesFunction(code, "main");
}

std::optional<ShaderDialect::Wrapper> ShadertoyDialect::wrapper(const std::optional<ShaderDialect::Version> &version,
                                                                ShaderSource::Alpha alpha) const
{
    // GLSL before 1.30 has no outputs of its own, but gl_FragColor.
    const ShaderDialect::Version declared = version.value_or(ShaderDialect::Version{Version, false});
    // A shader without a #version counts as 330 and writes to morvelinColour, as does one
    // declaring "300 es"; one declaring 120 writes to gl_FragColor.
    const std::string colour = declared.number < 130 && !declared.es ? "gl_FragColor" : "morvelinColour";
    // gl_FragColor is built in, so only morvelinColour needs a declaration. With Opaque, a colour
    // of (0.2, 0.4, 0.6, 0.0) is written as (0.2, 0.4, 0.6, 1.0); otherwise its alpha stays 0.0.
    const std::string closing = (colour == "gl_FragColor" ? "" : "out vec4 morvelinColour;\n") +
                                std::string("void main()\n"
                                            "{\n"
                                            "    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                            "    mainImage(colour, gl_FragCoord.xy);\n"
                                            "    ") +
                                colour +
                                (alpha == ShaderSource::Alpha::Opaque ? " = vec4(colour.rgb, 1.0);\n}\n" : " = colour;\n}\n");
    // The text before declares only Shadertoy's uniforms, so a shader that wants iPass or
    // iGreetings has to declare it itself.
    return Wrapper{WrapperName, Version, WrapperUniforms, closing};
}

const std::vector<ShaderDialect::Name> &ShadertoyDialect::names() const
{
    static const std::vector<Name> Names = [] {
        // A shader of the production written for Shadertoy has the production's inputs
        // too, with Shadertoy's iResolution, whose z is the pixels' aspect ratio.
        std::vector<Name> names = ProductionDialect().names();
        // The copied entry is changed in place: find() returns the first match, so a second
        // iResolution added at the end would leave it answering vec2.
        for (Name &name : names)
            if (name.uniform == Uniform::iResolution)
                name.type = "vec3";
        // None of these uniforms is in the production's list, so each has one entry.
        const Name own[] = {
            {Uniform::iTimeDelta, "iTimeDelta", "float"},
            {Uniform::iFrameRate, "iFrameRate", "float"},
            {Uniform::iMouse, "iMouse", "vec4"},
            {Uniform::iDate, "iDate", "vec4"},
            {Uniform::iSampleRate, "iSampleRate", "float"},
            {Uniform::iChannelTime, "iChannelTime", "float[4]"},
            {Uniform::iChannelResolution, "iChannelResolution", "vec3[4]"},
            {Uniform::iChannel2, "iChannel2", "sampler2D"},
            {Uniform::iChannel3, "iChannel3", "sampler2D"},
            {Uniform::iGlobalTime, "iGlobalTime", "float"},
        };
        names.insert(names.end(), std::begin(own), std::end(own));
        return names;
    }();
    return Names;
}
