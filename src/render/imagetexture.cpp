/*
 * Decodes the file with SDL_image, converts it to one known pixel layout, repacks its rows without
 * padding and uploads them as a texture.
 */
#include "render/imagetexture.h"

#include "render/sdlsurface.h"
#include "render/uploadstate.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

ImageTexture::ImageTexture(const std::filesystem::path &file, int unit, Rows rows, bool mipmaps)
{
    const SdlSurface loaded(IMG_Load(file.string().c_str()));
    if (!loaded)
        throw std::runtime_error(file.string() + ": cannot load the image: " + IMG_GetError());
    // RGBA32 means the bytes R, G, B, A in memory order on any endianness, which is what GL_RGBA
    // with GL_UNSIGNED_BYTE reads.
    const SdlSurface image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!image)
        throw std::runtime_error(file.string() + ": cannot convert the image: " + SDL_GetError());
    const int width = image->w;
    const int height = image->h;
    _size = {width, height};

    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * height);
    const auto *source = static_cast<const std::uint8_t *>(image->pixels);
    for (int row = 0; row < height; ++row) {
        // Upright with a height of 4, row 0 goes to 3 and row 3 to 0. Rows are copied singly
        // because the surface's pitch may exceed rowBytes.
        const int to = rows == Rows::Upright ? height - 1 - row : row;
        std::memcpy(&pixels[rowBytes * to], source + std::size_t(image->pitch) * row, rowBytes);
    }

    const UploadState state(unit);
    _texture = GlTexture(_size, GL_RGBA, GL_LINEAR, GL_MIRRORED_REPEAT, {GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()});
    // GlTexture put the earlier binding back, and glGenerateMipmap works on the bound texture.
    glBindTexture(GL_TEXTURE_2D, _texture.name());
    if (mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
}
