/*
 * Sets the pass and frame uniforms, looking up their locations once per program at binding and
 * writing through the stored ones for each pass.
 */
#include "render/inputs/frameinput.h"

#include "render/shaderprogram.h"

void FrameInput::beginBinding(int count)
{
    // -1 marks a uniform without a location; OpenGL ignores writes to it, so use() needs no check.
    _slots.assign(std::size_t(count), Locations{});
}

void FrameInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // Written every pass: a wrong type found only there would fail silently in the loop.
    Locations &locations = _slots[std::size_t(slot.index)];
    locations.pass = program.location(Uniform::iPass);
    glUniform1i(locations.pass, int(Pass::PrecalcColors));
    program.checkWrite(Uniform::iPass, "int");
    locations.frame = program.location(Uniform::iFrame);
    glUniform1i(locations.frame, 0);
    program.checkWrite(Uniform::iFrame, "int");
}

void FrameInput::use(int slot, Pass pass, int frame)
{
    const Locations &locations = _slots[std::size_t(slot)];
    glUniform1i(locations.frame, frame);
    glUniform1i(locations.pass, int(pass));
}
