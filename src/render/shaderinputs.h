#pragma once

#include "render/rendersettings.h"
#include "render/shaderinput.h"

#include <memory>
#include <vector>

class ShaderProgram;

// Every input of the shader, made in one place: a new input is a class of its own and
// one line in the constructor. Made on the render thread with the context current.
class ShaderInputs
{
public:
    // Throws std::runtime_error naming a file an input cannot load.
    explicit ShaderInputs(const RenderSettings &settings);
    ~ShaderInputs();
    ShaderInputs(const ShaderInputs &) = delete;
    ShaderInputs &operator=(const ShaderInputs &) = delete;

    // program, just built and in use: each input's uniforms. Throws naming a uniform
    // declared with another type.
    void bind(const ShaderProgram &program);
    void setTime(double seconds);
    void setPass(Pass pass, int frame);

private:
    template <typename Input, typename... Arguments>
    void _add(Arguments &&...arguments)
    {
        _inputs.push_back(std::make_unique<Input>(std::forward<Arguments>(arguments)...));
    }

    std::vector<std::unique_ptr<ShaderInput>> _inputs;
};
