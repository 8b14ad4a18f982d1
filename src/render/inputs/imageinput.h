#pragma once

#include "render/rendersettings.h"
#include "render/shaderinput.h"

#include <epoxy/gl.h>

#include <filesystem>

// An image of the production (a PNG) as a sampler on its own texture unit, with its size
// in pixels in a vec2 uniform beside it. Loaded once, when the input is made; the rows
// go bottom first, as OpenGL expects, so the shader sees the image upright. The upload
// leaves the active texture unit and the pixel store as it found them.
class ImageInput : public ShaderInput
{
public:
    // Throws std::runtime_error naming the file when it cannot be loaded.
    ImageInput(Uniform sampler, Uniform size, int unit, const std::filesystem::path &file);
    ~ImageInput() override;
    ImageInput(const ImageInput &) = delete;
    ImageInput &operator=(const ImageInput &) = delete;

    void bind(const ShaderProgram &program) override;

    Resolution size() const { return _size; }

private:
    Uniform _sampler;
    Uniform _sizeUniform;
    int _unit;
    Resolution _size{0, 0};
    GLuint _texture = 0;
};
