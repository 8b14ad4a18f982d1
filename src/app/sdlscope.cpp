/*
 * Starts SDL at once or leaves that to its users, and shuts it down either way.
 */
#include "app/sdlscope.h"

#include <SDL.h>

#include <iostream>
#include <string>

SdlScope::SdlScope(Start start)
{
    if (start == Start::OnUse || SDL_Init(SDL_INIT_EVERYTHING) == 0)
        return;
    // Copied before the retry, which can overwrite SDL's message.
    const std::string reason = SDL_GetError();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0)
        return;
    std::cerr << "morvelin: cannot initialise SDL: " << reason << std::endl;
    _started = false;
}

SdlScope::~SdlScope()
{
    SDL_Quit();
}
