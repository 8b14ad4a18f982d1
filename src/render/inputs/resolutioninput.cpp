#include "render/inputs/resolutioninput.h"

#include "render/shaderprogram.h"

ResolutionInput::ResolutionInput(Resolution resolution, int superSampling)
    : _resolution(resolution)
    , _superSampling(superSampling)
{
}

void ResolutionInput::bind(const ShaderProgram &program)
{
    // Shadertoy's is a vec3 whose z is the pixels' aspect ratio, square here.
    if (program.isShadertoy()) {
        glUniform3f(program.location(Uniform::iResolution), float(_resolution.first), float(_resolution.second),
                    1.0f);
        program.checkWrite(Uniform::iResolution, "vec3");
    } else {
        glUniform2f(program.location(Uniform::iResolution), float(_resolution.first), float(_resolution.second));
        program.checkWrite(Uniform::iResolution, "vec2");
    }
    glUniform1i(program.location(Uniform::iSSAA), _superSampling);
    program.checkWrite(Uniform::iSSAA, "int");
}
