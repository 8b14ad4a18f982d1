#pragma once

#include "render/shaderinput.h"

// iChannel0 and iChannel1: the two off-screen targets, on their texture units. The
// targets themselves belong to the frame's passes. A shader written for Shadertoy has
// channels of another kind (ShadertoyInput).
class ChannelInput : public ShaderInput
{
public:
    void bind(const ShaderProgram &program) override;
};
