#pragma once

#include "render/rendersettings.h"
#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <memory>
#include <utility>
#include <vector>

class KeyboardInput;
class KeyboardState;
class MouseInput;
class MouseState;
class ShaderProgram;
class SpectrumInput;

// Every input of the shaders, made in one place: a new input is a class of its own and
// one line in the constructor; a uniform of a new name is also a Uniform, and a line in
// the names of each dialect that has it (ShaderDialect::names()). Made on the render
// thread with the context current.
class ShaderInputs
{
public:
    // A program of a load and what it draws.
    using Binding = std::pair<const ShaderProgram *, ShaderSlot>;

    // Throws std::runtime_error naming a file an input cannot load.
    explicit ShaderInputs(const RenderSettings &settings);
    ~ShaderInputs();
    ShaderInputs(const ShaderInputs &) = delete;
    ShaderInputs &operator=(const ShaderInputs &) = delete;

    // The programs of a load, just built, in the order of their slots: each in use in
    // turn while the inputs bind it, the last one still in use afterwards. Throws naming
    // a uniform declared with another type.
    void bind(const std::vector<Binding> &programs);
    void setTime(double seconds);
    // The program of slot, in use, is about to draw.
    void use(int slot, Pass pass, int frame);

    // The textures a pass of passes.ini may read on a channel, with their sizes.
    GLuint musicTexture() const;
    GLuint keyboardTexture() const;
    // What the render window tells of its keys and pointer; the loops feed them.
    KeyboardState &keyboard();
    MouseState &mouse();

private:
    template <typename Input, typename... Arguments>
    Input *_add(Arguments &&...arguments)
    {
        auto input = std::make_unique<Input>(std::forward<Arguments>(arguments)...);
        Input *added = input.get();
        _inputs.push_back(std::move(input));
        return added;
    }

    std::vector<std::unique_ptr<ShaderInput>> _inputs;
    SpectrumInput *_spectrum = nullptr;
    KeyboardInput *_keyboard = nullptr;
    MouseInput *_mouse = nullptr;
};
