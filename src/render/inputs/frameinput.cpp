#include "render/inputs/frameinput.h"

#include "render/shaderprogram.h"

void FrameInput::bind(const ShaderProgram &program)
{
    // Written every pass: a wrong type found only there would fail silently in the loop.
    _passLocation = program.location(Uniform::iPass);
    glUniform1i(_passLocation, int(Pass::PrecalcColors));
    program.checkWrite(Uniform::iPass, "int");
    _frameLocation = program.location(Uniform::iFrame);
    glUniform1i(_frameLocation, 0);
    program.checkWrite(Uniform::iFrame, "int");
}

void FrameInput::setPass(Pass pass, int frame)
{
    glUniform1i(_frameLocation, frame);
    glUniform1i(_passLocation, int(pass));
}
