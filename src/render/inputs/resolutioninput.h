#pragma once

#include "render/rendersettings.h"
#include "render/shaderinput.h"

// iResolution and iSSAA: the size every pass draws at, and the samples per pixel the
// shader takes. Both are fixed for the run. A shader written for Shadertoy gets
// iResolution as a vec3, with 1.0 as z.
class ResolutionInput : public ShaderInput
{
public:
    ResolutionInput(Resolution resolution, int superSampling);
    void bind(const ShaderProgram &program) override;

private:
    Resolution _resolution;
    int _superSampling;
};
