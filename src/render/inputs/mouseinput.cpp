/*
 * Passes the pointer's value to the programs with Shadertoy's interface, holding one value for all
 * passes of a frame.
 */
#include "render/inputs/mouseinput.h"

#include "render/shaderprogram.h"

void MouseInput::beginBinding(int count)
{
    _locations.assign(std::size_t(count), -1);
}

void MouseInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // Elsewhere the name is the production's own, a sync track.
    if (!slot.shadertoy)
        return;
    const GLint location = program.location(Uniform::iMouse);
    glUniform4fv(location, 1, _value.data());
    program.checkWrite(Uniform::iMouse, "vec4");
    _locations[std::size_t(slot.index)] = location;
}

void MouseInput::setTime(double /*seconds*/)
{
    // Read before nextFrame() moves the state on.
    _value = _state.value();
    _state.nextFrame();
}

void MouseInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    const GLint location = _locations[std::size_t(slot)];
    // Slots without Shadertoy's interface keep the -1 from beginBinding() and are skipped.
    if (location != -1)
        glUniform4fv(location, 1, _value.data());
}
