#include "render/inputs/mouseinput.h"

#include "render/shaderprogram.h"

void MouseInput::beginBinding(int count)
{
    _locations.assign(std::size_t(count), -1);
}

void MouseInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // A dialect without it leaves the name to the shader, a sync track.
    _locations[std::size_t(slot.index)] = bindUniform(program, slot, Uniform::iMouse, [this](GLint at) {
        glUniform4fv(at, 1, _value.data());
    });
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
