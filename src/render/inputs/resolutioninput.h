#pragma once

#include "render/shaderinput.h"

// iResolution and iSSAA: the size the program draws at, and the samples per pixel the
// shader takes. Both are fixed for a load. iResolution is of the type the dialect gives it:
// Shadertoy's is a vec3, with 1.0 as z; a pass of passes.ini draws at its own target's size.
class ResolutionInput : public ShaderInput
{
public:
    explicit ResolutionInput(int superSampling);
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;

private:
    int _superSampling;
};
