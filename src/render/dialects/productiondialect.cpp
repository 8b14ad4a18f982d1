/*
 * Accepts any text and lists the uniforms the production's shaders get, with their GLSL types.
 * ShadertoyDialect starts from a copy of this list, so an entry added here reaches both dialects.
 */
#include "render/dialects/productiondialect.h"

bool ProductionDialect::detects(const std::string & /*code*/) const
{
    return true;
}

const std::vector<ShaderDialect::Name> &ProductionDialect::names() const
{
    // Static, so that the pointers find() gives into the list stay valid.
    static const std::vector<Name> Names{
        {Uniform::iTime, "iTime", "float"},
        {Uniform::iResolution, "iResolution", "vec2"},
        {Uniform::iChannel0, "iChannel0", "sampler2D"},
        {Uniform::iChannel1, "iChannel1", "sampler2D"},
        {Uniform::iPass, "iPass", "int"},
        {Uniform::iFrame, "iFrame", "int"},
        {Uniform::iSSAA, "iSSAA", "int"},
        {Uniform::iGreetings, "iGreetings", "sampler2D"},
        {Uniform::iGreetingsResolution, "iGreetingsResolution", "vec2"},
        {Uniform::iOutline, "iOutline", "sampler2D"},
        {Uniform::iOutlineResolution, "iOutlineResolution", "vec2"},
        {Uniform::iSpectrum, "iSpectrum", "sampler2D"},
    };
    return Names;
}
