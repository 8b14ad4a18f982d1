#pragma once

#include "render/shaderinterface.h"

class ShaderProgram;

// One source of the shader's inputs: a few uniforms, and the textures they name. An input
// makes its GL objects when it is made (the context current), writes its uniforms' first
// values and checks their types each time a program is built, and follows the picture's
// time and the passes. ShaderInputs lists every input in one place.
class ShaderInput
{
public:
    virtual ~ShaderInput() = default;

    // A new program is in use: look up the uniforms, write their values that do not
    // change, and check each write (ShaderProgram::checkWrite). Throws std::runtime_error
    // naming a uniform declared with another type.
    virtual void bind(const ShaderProgram &program) = 0;
    // The picture about to be drawn shows the music at seconds.
    virtual void setTime(double /*seconds*/) {}
    // The pass about to draw, and the frame it belongs to (0 in the precalculation pass).
    virtual void setPass(Pass /*pass*/, int /*frame*/) {}
};
