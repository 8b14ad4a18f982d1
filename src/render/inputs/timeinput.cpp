/*
 * Writes the picture's time to the programs. bind() stores each program's locations under its slot
 * index, setTime() keeps the seconds, and use() sends them to the slot being drawn.
 */
#include "render/inputs/timeinput.h"

#include "render/shaderprogram.h"

void TimeInput::beginBinding(int count)
{
    _slots.assign(std::size_t(count), Locations{});
    // A use() before the first setTime() then sends 0, not the last load's time.
    _seconds = 0.0f;
}

void TimeInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    Locations &locations = _slots[std::size_t(slot.index)];
    // A dialect without iGlobalTime leaves the name to the shader, a sync track.
    const std::pair<Uniform, GLint *> uniforms[] = {{Uniform::iTime, &locations.time},
                                                    {Uniform::iGlobalTime, &locations.globalTime}};
    for (const auto &[uniform, location] : uniforms)
        *location = bindUniform(program, slot, uniform, [](GLint at) { glUniform1f(at, 0.0f); });
}

void TimeInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    const Locations &locations = _slots[std::size_t(slot)];
    glUniform1f(locations.time, _seconds);
    if (locations.globalTime != -1)
        glUniform1f(locations.globalTime, _seconds);
}
