#include "render/inputs/channelinput.h"

#include "render/shaderprogram.h"

void ChannelInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    // Shadertoy's channels are ShadertoyInput's or the chain's: never the targets of
    // passes it has not.
    if (slot.isShadertoy())
        return;
    glUniform1i(program.location(Uniform::iChannel0), TextureUnit::Channel0);
    program.checkWrite(Uniform::iChannel0, "sampler2D");
    glUniform1i(program.location(Uniform::iChannel1), TextureUnit::Channel1);
    program.checkWrite(Uniform::iChannel1, "sampler2D");
}
