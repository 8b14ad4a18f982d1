/*
 * Connects an image to the programs that use it, keeping the one loaded texture for later binds
 * and writing each program's sampler unit and size.
 */
#include "render/inputs/imageinput.h"

#include "render/shaderprogram.h"

ImageInput::ImageInput(Uniform sampler, Uniform size, int unit, Production production, std::string name)
    : _sampler(sampler)
    , _sizeUniform(size)
    , _unit(unit)
    , _production(std::move(production))
    , _name(std::move(name))
{
}

void ImageInput::bind(const ShaderProgram &program, const ShaderSlot & /*slot*/)
{
    if (program.location(_sampler) < 0 && program.location(_sizeUniform) < 0)
        return;
    if (!_image)
        _image.emplace(_production.checkedFile(_name), _unit);
    // One of the two locations may be -1 here; OpenGL ignores a write to it, so a shader may use
    // the size without the sampler.
    glUniform1i(program.location(_sampler), _unit);
    program.checkWrite(_sampler, "sampler2D");
    const auto [width, height] = _image->size();
    glUniform2f(program.location(_sizeUniform), float(width), float(height));
    program.checkWrite(_sizeUniform, "vec2");
}
