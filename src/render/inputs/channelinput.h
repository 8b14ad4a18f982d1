#pragma once

#include "render/shaderinput.h"

// iChannel0 and iChannel1 of graphics.frag: the two off-screen targets, on their texture
// units. The targets themselves belong to the frame's passes. A shader with Shadertoy's
// interface has channels of another kind (ShadertoyInput, PassChain).
class ChannelInput : public ShaderInput
{
public:
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
};
