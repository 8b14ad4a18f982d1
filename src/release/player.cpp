/*
 * Opens the window, prepares the pipeline and announces loaded(), then draws and swaps frames
 * until stop() makes _isRunning() false. The window is declared first and so outlives the
 * pipeline.
 */
#include "release/player.h"

#include "music/track.h"
#include "render/pipeline.h"

#include <stdexcept>

ReleasePlayer::ReleasePlayer(QObject *parent) : Renderer(parent) {}

int ReleasePlayer::_run()
{
    // Swaps wait for the display's refresh: the presentation's pace is the screen's.
    const auto window = _openWindow(!windowed(), 1);
    SDL_ShowCursor(SDL_DISABLE);

    Pipeline pipeline(_renderSettings());
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());
    pipeline.precalc();
    emit loaded();

    for (int frame = 0; _isRunning(); ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (GlWindow::isQuitEvent(event, true))
                stop();
        }
        // The music's position sets the time, so a slow frame skips ahead instead of falling
        // behind.
        pipeline.setTime(track()->position());
        pipeline.draw(frame);
        window->swap();
        _frameShown();
    }
    return 0;
}
