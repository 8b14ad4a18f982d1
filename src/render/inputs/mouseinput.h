#pragma once

#include "render/mousestate.h"
#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <array>
#include <vector>

// iMouse, for a program with Shadertoy's interface: the render window's pointer
// (MouseState), which Debug mode feeds; 0 where nothing does (an export, a profile).
class MouseInput : public ShaderInput
{
public:
    void beginBinding(int count) override;
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;
    // Takes the frame's value, the same for every pass.
    void setTime(double seconds) override;
    void use(int slot, Pass pass, int frame) override;

    MouseState &state() { return _state; }

private:
    MouseState _state;
    std::array<float, 4> _value{};
    std::vector<GLint> _locations;
};
