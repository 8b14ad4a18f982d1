#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

// iTime: the picture's time in seconds, as a float; 0.0 right after a build.
class TimeInput : public ShaderInput
{
public:
    void bind(const ShaderProgram &program) override;
    void setTime(double seconds) override;

private:
    GLint _location = -1;
};
