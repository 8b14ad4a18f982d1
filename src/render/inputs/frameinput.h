#pragma once

#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <vector>

// iPass and iFrame: which pass draws, and the frame counter (0 in a precalculation).
class FrameInput : public ShaderInput
{
public:
    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    void use(int slot, Pass pass, int frame) override;

private:
    struct Locations
    {
        GLint pass = -1;
        GLint frame = -1;
    };
    std::vector<Locations> _slots;
};
