#pragma once

#include "common/production.h"
#include "render/imagetexture.h"
#include "render/shaderinput.h"

#include <filesystem>
#include <optional>
#include <string>

// An image of the production (a PNG) as a sampler on its own texture unit, with its size
// in pixels in a vec2 uniform beside it. Loaded once, upright (ImageTexture), when the
// first program that reads it is bound: a production whose shaders never name the image
// need not have its file. The file is the production's name, checked as every file the
// production names is (Production::checkedFile()).
class ImageInput : public ShaderInput
{
public:
    ImageInput(Uniform sampler, Uniform size, int unit, Production production, std::string name);

    // Throws std::runtime_error naming the file when the program reads the image and the
    // file cannot be loaded, or leads outside the production's folder.
    void bind(const ShaderProgram &program, const ShaderSlot &slot) override;

    // 0 by 0 until a program read the image.
    Resolution size() const { return _image ? _image->size() : Resolution{0, 0}; }

private:
    Uniform _sampler;
    Uniform _sizeUniform;
    int _unit;
    Production _production;
    std::string _name;
    std::optional<ImageTexture> _image;
};
