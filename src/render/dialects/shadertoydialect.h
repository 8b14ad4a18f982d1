#pragma once

#include "render/dialects/shaderdialect.h"

// Shadertoy's shaders: a text that defines mainImage and no main. Its wrapper declares what
// Shadertoy declares for every shader and adds a main that calls mainImage: the picture's
// colour opaque, as Shadertoy shows it, or as mainImage left it, for a pass whose picture
// other passes read, as Shadertoy's buffers keep it. Its shaders have iResolution as a vec3
// and Shadertoy's own inputs (iTimeDelta, iMouse, iDate, iGlobalTime...) besides the
// production's; every pass of passes.ini is one, with a main of its own or not.
class ShadertoyDialect : public ShaderDialect
{
public:
    // The name the wrapper's lines go by in a log: no file has it.
    static constexpr const char *WrapperName = "<shadertoy>";
    // Shadertoy's shaders are GLSL ES 3.00; desktop GLSL 3.30 has what they use.
    static constexpr int Version = 330;

    bool detects(const std::string &code) const override;
    std::optional<Wrapper> wrapper(const std::optional<ShaderDialect::Version> &version,
                                   ShaderSource::Alpha alpha) const override;
    const std::vector<Name> &names() const override;
};
