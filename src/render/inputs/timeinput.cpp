/*
 * Keeps the uniform locations of each program slot from bind() and writes the latest time to them
 * in use(), so the program concerned must be current in both calls.
 */
#include "render/inputs/timeinput.h"

#include "render/shaderprogram.h"

void TimeInput::beginBinding(int count)
{
    // Fresh Locations hold -1, so globalTime stays -1 for a slot without Shadertoy's interface and
    // use() passes it over.
    _slots.assign(std::size_t(count), Locations{});
    _seconds = 0.0f;
}

void TimeInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    Locations &locations = _slots[std::size_t(slot.index)];
    locations.time = program.location(Uniform::iTime);
    glUniform1f(locations.time, 0.0f);
    program.checkWrite(Uniform::iTime, "float");
    // Elsewhere the name is the production's own, a sync track.
    if (slot.shadertoy) {
        locations.globalTime = program.location(Uniform::iGlobalTime);
        glUniform1f(locations.globalTime, 0.0f);
        program.checkWrite(Uniform::iGlobalTime, "float");
    }
}

void TimeInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    const Locations &locations = _slots[std::size_t(slot)];
    glUniform1f(locations.time, _seconds);
    if (locations.globalTime != -1)
        glUniform1f(locations.globalTime, _seconds);
}
