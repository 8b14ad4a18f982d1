/*
 * Tries the dialects in list order and returns the first that detects the text. Shadertoy's has to
 * stand before the production's, which accepts any text and would hide it. Each dialect is one
 * shared object, made on first use.
 */
#include "render/dialects/shaderdialects.h"

#include "render/dialects/productiondialect.h"
#include "render/dialects/shadertoydialect.h"

const std::vector<const ShaderDialect *> &ShaderDialects::all()
{
    static const std::vector<const ShaderDialect *> Dialects{&shadertoy(), &production()};
    return Dialects;
}

const ShaderDialect &ShaderDialects::of(const std::string &code)
{
    for (const ShaderDialect *dialect : all())
        if (dialect->detects(code))
            return *dialect;
    return production();
}

const ShaderDialect &ShaderDialects::production()
{
    static const ProductionDialect dialect;
    return dialect;
}

const ShaderDialect &ShaderDialects::shadertoy()
{
    static const ShadertoyDialect dialect;
    return dialect;
}
