#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

// iPass and iFrame: which pass draws, and the frame counter (0 in the precalculation pass).
class FrameInput : public ShaderInput
{
public:
    void bind(const ShaderProgram &program) override;
    void setPass(Pass pass, int frame) override;

private:
    GLint _passLocation = -1;
    GLint _frameLocation = -1;
};
