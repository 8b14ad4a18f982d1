#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <vector>

// iTime: the picture's time in seconds, as a float; 0.0 right after a load. Shadertoy's
// interface also has it as iGlobalTime, its old name.
class TimeInput : public ShaderInput
{
public:
    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    void setTime(double seconds) override { _seconds = float(seconds); }
    void use(int slot, Pass pass, int frame) override;

private:
    struct Locations
    {
        GLint time = -1;
        GLint globalTime = -1;
    };
    std::vector<Locations> _slots;
    float _seconds = 0.0f;
};
