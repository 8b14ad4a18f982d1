#include "render/inputs/imageinput.h"

#include "render/sdlsurface.h"
#include "render/shaderprogram.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The state an upload of tightly packed rows from memory depends on, and the unit it is
// made on: set for the upload, and given back as it was to whoever draws next.
class UploadState
{
public:
    explicit UploadState(int unit)
    {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &_unpackBuffer);
        for (Store &store : _stores) {
            glGetIntegerv(store.name, &store.saved);
            glPixelStorei(store.name, store.needed);
        }
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    }
    ~UploadState()
    {
        glActiveTexture(GLenum(_activeTexture));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(_unpackBuffer));
        for (const Store &store : _stores)
            glPixelStorei(store.name, store.saved);
    }
    UploadState(const UploadState &) = delete;
    UploadState &operator=(const UploadState &) = delete;

private:
    struct Store
    {
        GLenum name;
        GLint needed;
        GLint saved = 0;
    };
    Store _stores[5] = {
        {GL_UNPACK_ALIGNMENT, 1}, {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_SKIP_ROWS, 0},
        {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SWAP_BYTES, GL_FALSE},
    };
    GLint _activeTexture = GL_TEXTURE0;
    GLint _unpackBuffer = 0;
};

} // namespace

ImageInput::ImageInput(Uniform sampler, Uniform size, int unit, const std::filesystem::path &file)
    : _sampler(sampler)
    , _sizeUniform(size)
    , _unit(unit)
{
    const SdlSurface loaded(IMG_Load(file.string().c_str()));
    if (!loaded)
        throw std::runtime_error(file.string() + ": cannot load the image: " + IMG_GetError());
    const SdlSurface image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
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

    // The texture stays bound to its unit, where the sampler finds it.
    const UploadState state(unit);
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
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
