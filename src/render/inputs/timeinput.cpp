#include "render/inputs/timeinput.h"

#include "render/shaderprogram.h"

void TimeInput::bind(const ShaderProgram &program)
{
    _location = program.location(Uniform::iTime);
    glUniform1f(_location, 0.0f);
    program.checkWrite(Uniform::iTime, "float");
}

void TimeInput::setTime(double seconds)
{
    glUniform1f(_location, float(seconds));
}
