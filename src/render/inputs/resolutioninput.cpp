/*
 * Writes the drawing size and the sample count once, at binding, since nothing here changes per
 * frame.
 */
#include "render/inputs/resolutioninput.h"

#include "render/shaderprogram.h"

ResolutionInput::ResolutionInput(int superSampling) : _superSampling(superSampling) {}

void ResolutionInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // The slot's own size, so programs of one load may differ: a 1920 by 1080 slot gives (1920,
    // 1080, 1) with Shadertoy's interface, (1920, 1080) otherwise.
    const auto [width, height] = slot.resolution;
    // Shadertoy's is a vec3 whose z is the pixels' aspect ratio, square here.
    if (slot.shadertoy) {
        glUniform3f(program.location(Uniform::iResolution), float(width), float(height), 1.0f);
        program.checkWrite(Uniform::iResolution, "vec3");
    } else {
        glUniform2f(program.location(Uniform::iResolution), float(width), float(height));
        program.checkWrite(Uniform::iResolution, "vec2");
    }
    glUniform1i(program.location(Uniform::iSSAA), _superSampling);
    program.checkWrite(Uniform::iSSAA, "int");
}
