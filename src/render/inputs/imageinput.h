#pragma once

#include "render/imagetexture.h"
#include "render/shaderinput.h"

#include <filesystem>

// An image of the production (a PNG) as a sampler on its own texture unit, with its size
// in pixels in a vec2 uniform beside it. Loaded once, when the input is made, upright
// (ImageTexture).
class ImageInput : public ShaderInput
{
public:
    // Throws std::runtime_error naming the file when it cannot be loaded.
    ImageInput(Uniform sampler, Uniform size, int unit, const std::filesystem::path &file);

    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;

    Resolution size() const { return _image.size(); }

private:
    Uniform _sampler;
    Uniform _sizeUniform;
    int _unit;
    ImageTexture _image;
};
