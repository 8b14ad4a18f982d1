#pragma once

#include "render/imagetexture.h"
#include "render/shaderinput.h"

#include <filesystem>
#include <optional>

// An image of the production (a PNG) as a sampler on its own texture unit, with its size
// in pixels in a vec2 uniform beside it. Loaded once, upright (ImageTexture), when the
// first program that reads it is bound: a production whose shaders never name the image
// need not have its file.
class ImageInput : public ShaderInput
{
public:
    ImageInput(Uniform sampler, Uniform size, int unit, std::filesystem::path file);

    // Throws std::runtime_error naming the file when the program reads the image and the
    // file cannot be loaded.
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;

    // 0 by 0 until a program read the image.
    Resolution size() const { return _image ? _image->size() : Resolution{0, 0}; }

private:
    Uniform _sampler;
    Uniform _sizeUniform;
    int _unit;
    std::filesystem::path _file;
    std::optional<ImageTexture> _image;
};
