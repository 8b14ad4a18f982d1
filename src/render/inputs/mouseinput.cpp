#include "render/inputs/mouseinput.h"

#include "render/shaderprogram.h"

void MouseInput::beginBinding(int count)
{
    _locations.assign(std::size_t(count), -1);
}

void MouseInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // A dialect without it leaves the name to the shader, a sync track.
    const ShaderDialect::Name *name = slot.dialect->find(Uniform::iMouse);
    if (!name)
        return;
    const GLint location = program.location(name->name);
    glUniform4fv(location, 1, _value.data());
    program.checkWrite(Uniform::iMouse, name->type);
    _locations[std::size_t(slot.index)] = location;
}

void MouseInput::setTime(double /*seconds*/)
{
    _value = _state.value();
    _state.nextFrame();
}

void MouseInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    const GLint location = _locations[std::size_t(slot)];
    if (location != -1)
        glUniform4fv(location, 1, _value.data());
}
