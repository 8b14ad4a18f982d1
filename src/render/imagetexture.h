#pragma once

#include "render/gltexture.h"
#include "render/rendersettings.h"

#include <filesystem>

// An image file (a PNG, or whatever SDL_image reads) as an 8-bit RGBA texture, loaded
// once. Upright, the rows go bottom first, as OpenGL expects, so that a shader sees the
// file's top row at the top; otherwise the file's first row lands at y 0. With mipmaps it
// carries its smaller levels, for a trilinear sampler. The texture is left bound to the
// unit it was uploaded on; the upload leaves the active unit and the pixel store as it
// found them. Its own filter is linear and its wrap mirrored, for whoever samples it
// without a sampler object.
class ImageTexture
{
public:
    enum class Rows { Upright, AsStored };

    // Throws std::runtime_error naming the file when it cannot be loaded.
    ImageTexture(const std::filesystem::path &file, int unit, Rows rows = Rows::Upright, bool mipmaps = false);

    GLuint texture() const { return _texture.name(); }
    Resolution size() const { return _size; }

private:
    Resolution _size{0, 0};
    GlTexture _texture;
};
