#include "release/player.h"

#include "music/track.h"

#include <stdexcept>

ReleasePlayer::ReleasePlayer(QObject *parent) : Renderer(parent) {}

int ReleasePlayer::_run()
{
    // Swaps wait for the display's refresh: the presentation's pace is the screen's.
    _openWindow(!_windowed, 1);
    SDL_ShowCursor(SDL_DISABLE);

    _setupTextures();
    if (!_loadShader())
        throw std::runtime_error(shaderFailureMessage(_error.value_or("")));
    _setupUniforms();
    _precalc();
    emit loaded();

    while (_running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (_isQuitEvent(event, true))
                _running = false;
        }
        _setTime(track()->position());
        _draw();
        _glWindow().swap();
        ++_frame;
    }

    emit stopped();
    return 0;
}
