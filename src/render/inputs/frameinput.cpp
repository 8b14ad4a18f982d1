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
    const std::pair<Uniform, GLint *> uniforms[] = {{Uniform::iPass, &locations.pass},
                                                    {Uniform::iFrame, &locations.frame}};
    // Pass::PrecalcColors and the first frame are both 0.
    for (const auto &[uniform, location] : uniforms)
        *location = bindUniform(program, slot, uniform, [](GLint at) { glUniform1i(at, 0); });
}

void FrameInput::use(int slot, Pass pass, int frame)
{
    const Locations &locations = _slots[std::size_t(slot)];
    glUniform1i(locations.frame, frame);
    glUniform1i(locations.pass, int(pass));
}
