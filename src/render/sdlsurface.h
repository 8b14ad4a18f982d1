#pragma once

#include <SDL.h>

#include <memory>

// The one owner of a surface that SDL or SDL_image hands over (IMG_Load,
// SDL_ConvertSurfaceFormat): freed when its owner goes, moved and never copied. Null
// when the call that made it failed, its reason in SDL_GetError() or IMG_GetError().
struct SdlSurfaceFree
{
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SdlSurfaceFree>;
