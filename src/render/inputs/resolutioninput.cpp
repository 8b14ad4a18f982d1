/*
 * Writes the drawing size and the sample count once per program at binding, under the names and
 * types that the slot's dialect gives them.
 */
#include "render/inputs/resolutioninput.h"

#include "render/shaderprogram.h"

#include <string_view>

ResolutionInput::ResolutionInput(int superSampling) : _superSampling(superSampling) {}

void ResolutionInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    const auto [width, height] = slot.resolution;
    // A dialect without the uniform gives null and nothing is written. For a 1920 by 1080 slot, a
    // vec3 receives (1920, 1080, 1) and any other type is written as a vec2.
    if (const ShaderDialect::Name *name = slot.dialect->find(Uniform::iResolution)) {
        // Shadertoy's is a vec3 whose z is the pixels' aspect ratio, square here.
        if (std::string_view(name->type) == "vec3")
            glUniform3f(program.location(name->name), float(width), float(height), 1.0f);
        else
            glUniform2f(program.location(name->name), float(width), float(height));
        program.checkWrite(Uniform::iResolution, name->type);
    }
    if (const ShaderDialect::Name *name = slot.dialect->find(Uniform::iSSAA)) {
        glUniform1i(program.location(name->name), _superSampling);
        program.checkWrite(Uniform::iSSAA, name->type);
    }
}
