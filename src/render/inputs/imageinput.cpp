#include "render/inputs/imageinput.h"

#include "render/shaderprogram.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
struct SurfaceDeleter { void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); } };
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
} // namespace

ImageInput::ImageInput(Uniform sampler, Uniform size, int unit, const std::filesystem::path &file)
    : _sampler(sampler)
    , _sizeUniform(size)
    , _unit(unit)
{
    const Surface loaded(IMG_Load(file.string().c_str()));
    if (!loaded)
        throw std::runtime_error(file.string() + ": cannot load the image: " + IMG_GetError());
    const Surface image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!image)
        throw std::runtime_error(file.string() + ": cannot convert the image: " + SDL_GetError());
    const int width = image->w;
    const int height = image->h;
    _size = {width, height};

    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * height);
    const auto *source = static_cast<const std::uint8_t *>(image->pixels);
    for (int row = 0; row < height; ++row)
        std::memcpy(&pixels[rowBytes * (height - 1 - row)], source + std::size_t(image->pitch) * row, rowBytes);

    glGenTextures(1, &_texture);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

ImageInput::~ImageInput()
{
    glDeleteTextures(1, &_texture);
}

void ImageInput::bind(const ShaderProgram &program)
{
    glUniform1i(program.location(_sampler), _unit);
    program.checkWrite(_sampler, "sampler2D");
    glUniform2f(program.location(_sizeUniform), float(_size.first), float(_size.second));
    program.checkWrite(_sizeUniform, "vec2");
}
