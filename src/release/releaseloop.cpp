/*
 * Drives a Renderer from outside through its public methods: window, pipeline, loaded(), then a
 * frame for each swap until stop() ends isRunning(). The pipeline is destroyed before the window,
 * being declared after it.
 */
#include "release/releaseloop.h"

#include "music/track.h"
#include "render/keyboardstate.h"
#include "render/pipeline.h"
#include "render/renderer.h"

#include <stdexcept>

void ReleaseLoop::run(Renderer &renderer)
{
    // Swaps wait for the display's refresh: the presentation's pace is the screen's.
    const auto window = renderer.openWindow(!renderer.windowed(), 1);
    SDL_ShowCursor(SDL_DISABLE);

    Pipeline pipeline(renderer.renderSettings());
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());
    pipeline.precalc();
    emit renderer.loaded();

    for (int frame = 0; renderer.isRunning(); ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (GlWindow::isQuitEvent(event, true))
                renderer.stop();
            // A quit event is passed on too, as stop() does not leave this inner loop.
            pipeline.keyboard().handle(event);
        }
        pipeline.setTime(renderer.track()->position());
        pipeline.draw(frame);
        window->swap();
        renderer.countFrameShown();
    }
}
