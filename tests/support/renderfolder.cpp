/*
 * Prepares a folder with known contents for rendering and makes it the resource directory, and
 * reads single pixels back from a framebuffer. The folder lies in the scratch folder, so
 * TestEnvironment::prepare() must have run before a RenderFolder is made.
 */
#include "support/renderfolder.h"

#include "common/resourcedirectory.h"
#include "support/testenvironment.h"

#include <SDL_image.h>

#include <fstream>

namespace {

void savePng(const std::filesystem::path &file, int width, int height)
{
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    // Grey goes first, over the whole surface, and the corners are drawn on top. The bottom-right
    // corner stays grey, so a flipped or mirrored picture can be told apart.
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 128, 128, 128, 255));
    const auto put = [&](int x, int y, Uint8 r, Uint8 g, Uint8 b) {
        SDL_Rect rect{x, y, 1, 1};
        SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, r, g, b, 255));
    };
    put(0, 0, 255, 0, 0);
    put(width - 1, 0, 0, 255, 0);
    put(0, height - 1, 0, 0, 255);
    IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
}

} // namespace

RenderFolder::RenderFolder(const std::string &name) : _path(TestEnvironment::scratch() / name)
{
    // Clears what an earlier object of the same name left, such as its shader; copy_file below
    // would also fail on an icon already there.
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path / "textures");
    std::filesystem::copy_file(std::filesystem::path(MORVELIN_SOURCE_RESOURCES) / "pallisto.ico",
                               _path / "pallisto.ico");
    savePng(_path / "textures/credits.png", 37, 19);
    savePng(_path / "textures/outline.png", 5, 3);
    ResourceDirectory::setPath(_path);
}

void RenderFolder::writeShader(const std::string &text) const
{
    std::ofstream(shader(), std::ios::trunc) << text;
}

std::array<int, 4> pixelAt(GLuint framebuffer, int x, int y)
{
    // The framebuffer stays bound after the call, and y counts from the bottom row, as OpenGL
    // does.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::array<unsigned char, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
