#include "debug/debugloop.h"

#include "common/errormessage.h"
#include "debug/errorscreen.h"
#include "debug/framelimiter.h"
#include "music/track.h"
#include "render/frametiming.h"
#include "render/glerrors.h"
#include "render/keyboardstate.h"
#include "render/mousestate.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "render/renderer.h"
#include "sync/syncstore.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace {

// The one pass the error screen's frames are measured as.
const PassNames &errorScreenPasses()
{
    static const PassNames names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"error screen"});
    return names;
}

} // namespace

Resolution DebugLoop::drawnSize(Resolution window, int scale)
{
    // Rounded up, so that the picture scaled up covers the window to its last pixel.
    return {std::max(1, (window.first + scale - 1) / scale), std::max(1, (window.second + scale - 1) / scale)};
}

int DebugLoop::nextRenderScale(int scale)
{
    return scale == 1 ? 2 : scale == 2 ? 4 : 1;
}

// Each pixel drawn becomes a block of the window's pixels as it is, not a blur of its
// neighbours: what the preview shows is what the shader drew.
void DebugLoop::_showScaledUp(const Pipeline &pipeline, Resolution windowSize)
{
    GLint read = 0;
    GLint draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline.finalFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const auto [width, height] = pipeline.resolution();
    glBlitFramebuffer(0, 0, width, height, 0, 0, windowSize.first, windowSize.second, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
}

void DebugLoop::reloadFromDisk()
{
    _reloadRequested = true;
}

void DebugLoop::setSyncError(const std::optional<std::string> &message)
{
    std::lock_guard lock(_syncErrorMutex);
    _syncError = message;
    ++_syncErrorChanges;
}

std::optional<std::string> DebugLoop::syncError() const
{
    std::lock_guard lock(_syncErrorMutex);
    return _syncError;
}

void DebugLoop::run(Renderer &renderer)
{
    FrameLimiter clock(FrameTiming::DefaultRate);
    // The frame limiter paces the loop; waiting for the display's refresh as well would halve the rate.
    const auto window = renderer.openWindow(!renderer.windowed(), 0, std::nullopt, renderer.windowed());
    Resolution windowSize = window->drawableSize();
    int scale = renderScale();
    RenderSettings settings = renderer.renderSettings(scale > 1);
    settings.resolution = drawnSize(windowSize, scale);
    Pipeline pipeline(settings);
    PassTimer timer;
    if (!timer.measuresGpu())
        std::cout << "OpenGL offers no timer queries here: measuring the CPU time of the frames only" << std::endl;
    pipeline.setTimer(&timer);
    ErrorScreen errorScreen(windowSize);
    bool reload = true;
    bool precalc = true;
    bool errored = false;
    bool syncErrored = false;
    int syncErrorChanges = 0;
    int frame = 0;
    unsigned jumps = renderer.track()->jumps();
    double shownTime = 0.0;

    while (renderer.isRunning()) {
        _handleEvents(renderer, pipeline, *window);
        if (_reloadRequested.exchange(false)) {
            errored = false;
            reload = true;
        }
        // A new size of the window, or a new scale: the passes' targets are made again at
        // the size drawn, and the shader loaded into them, at once; a shader that did not
        // build shows its error at the new size until it is loaded again.
        if (const Resolution size = window->drawableSize(); size != windowSize || renderScale() != scale) {
            windowSize = size;
            scale = renderScale();
            pipeline.resize(drawnSize(windowSize, scale), scale > 1);
            errorScreen.resize(windowSize);
            if (!errored)
                reload = true;
        }
        if (const int changes = _syncErrorChanges; changes != syncErrorChanges) {
            syncErrorChanges = changes;
            std::lock_guard lock(_syncErrorMutex);
            if (_syncError) {
                std::cout << *_syncError << std::endl;
                errorScreen.show(*_syncError);
            } else if (syncErrored) {
                // The shader's own error, if it had one, was replaced on the screen: load again.
                errored = false;
                reload = true;
            }
            syncErrored = _syncError.has_value();
        }
        if (errored || syncErrored) {
            // The music plays on behind the error screen: the control window follows it,
            // and its line of costs tells what the screen itself costs.
            timer.setPasses(errorScreenPasses());
            timer.beginFrame(frame, renderer.track()->position());
            timer.beginPass(0);
            errorScreen.draw();
            timer.endPass();
            timer.endFrame();
            window->swap();
            for (const FrameCost &cost : timer.takeFinished())
                emit frameMeasured(cost);
            clock.wait();
            emit frameRendered();
            continue;
        }
        if (reload) {
            emit loadStarted();
            errored = !_load(pipeline, errorScreen);
            precalc = true;
            reload = false;
            if (errored) {
                emit loadFailed();
                clock.wait();
                continue;
            }
        }
        if (precalc)
            frame = 0;
        const Track &track = *renderer.track();
        const unsigned jumpsNow = track.jumps();
        const double time = track.position();
        const bool jumped = std::exchange(jumps, jumpsNow) != jumpsNow;
        // Paused, passes that read their previous frames keep them, so that a simulation
        // stands still: only the picture is drawn again.
        const bool keepsFrames = pipeline.readsPreviousFrames() && !precalc;
        const bool held = keepsFrames && !jumped && track.state() != Track::State::Playing;
        if (held) {
            pipeline.setTime(time);
            pipeline.redraw(frame - 1);
        } else {
            // A step onto the next frame goes on from the pictures as they are.
            const double step = FrameTiming().frameSeconds();
            if (keepsFrames && jumped && std::abs(time - shownTime - step) >= step / 2) {
                pipeline.setTimer(nullptr);
                frame = _rollTo(pipeline, FrameTiming().frameAt(time));
                pipeline.setTimer(&timer);
            }
            shownTime = time;
            timer.beginFrame(frame, time);
            if (precalc) {
                pipeline.precalc();
                precalc = false;
                emit renderer.loaded();
            }
            pipeline.setTime(time);
            pipeline.draw(frame);
            timer.endFrame();
            ++frame;
        }
        if (scale > 1)
            _showScaledUp(pipeline, windowSize);
        window->swap();
        for (const FrameCost &cost : timer.takeFinished())
            emit frameMeasured(cost);
        renderer.countFrameShown();
        clock.wait();
        emit frameRendered();
    }
}

// Nothing starts the music by itself, but Space does, from where the position stands
// (a seek before it included); after that it pauses and resumes.
void DebugLoop::playOrPause(Track &track)
{
    if (track.state() == Track::State::Stopped)
        track.playFrom(track.position());
    else
        track.togglePause();
}

void DebugLoop::_handleEvents(Renderer &renderer, Pipeline &pipeline, GlWindow &window)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The keys below keep their meaning, and reach the shaders too.
        pipeline.keyboard().handle(event);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window.window(), &width, &height);
        pipeline.mouse().handle(event, {width, height}, pipeline.resolution());
        if (GlWindow::isQuitEvent(event, false)) {
            if (_askBeforeQuit)
                emit quitAsked();
            else
                renderer.stop();
        } else if (event.type == SDL_KEYDOWN && _moveTime(renderer, event.key.keysym)) {
            // Held down, these keys repeat: a held Right walks through the frames.
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_SPACE)
                playOrPause(*renderer.track());
            else if (event.key.keysym.sym == SDLK_F5)
                reloadFromDisk();
            else if (event.key.keysym.sym == SDLK_F6)
                setRenderScale(nextRenderScale(renderScale()));
        }
    }
}

// Stepping by frames is for looking at one picture after another, so it stops the music;
// beats and bars move while the music goes on as it was. A seek after the end of the
// music plays from the new place, as the control window's slider does. The beat and the
// bar are the sync tracks' tempo's, which may change while the production plays.
bool DebugLoop::_moveTime(Renderer &renderer, const SDL_Keysym &key)
{
    Track &track = *renderer.track();
    const Tempo tempo = renderer.sync() ? renderer.sync()->tempo() : Tempo();
    const double frameStep = FrameTiming().frameSeconds();
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    double step = 0.0;
    switch (key.sym) {
    case SDLK_LEFT: step = -(shift ? tempo.secondsPerBeat() : frameStep); break;
    case SDLK_RIGHT: step = shift ? tempo.secondsPerBeat() : frameStep; break;
    case SDLK_PAGEUP: step = -tempo.secondsPerBar(); break;
    case SDLK_PAGEDOWN: step = tempo.secondsPerBar(); break;
    case SDLK_HOME: track.seek(0.0); return true;
    default: return false;
    }
    if (!shift && (key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT))
        track.pause();
    track.seek(track.position() + step);
    return true;
}

// A move of the music's time starts the passes that read previous frames afresh at the
// target: with the history passes.ini declares drawn first, as an export from there draws
// it, so that the target shows the export's frame; with no history declared (all of it),
// cleared at the target, since drawing every frame from 0 would hold the window as long.
int DebugLoop::_rollTo(Pipeline &pipeline, int target)
{
    pipeline.clearHistory();
    const FrameTiming timing;
    for (int before = pipeline.history() ? pipeline.historyStart(target) : target; before < target; ++before) {
        pipeline.setTime(timing.frameTime(before));
        pipeline.draw(before);
    }
    return target;
}

// An unreadable file or a uniform of the wrong type is shown like a compiler error, so
// the run goes on and F5 can retry. A reload is also where a work session could leak or
// break GL state: standard error says so when it did, once per reload, never per frame.
bool DebugLoop::_load(Pipeline &pipeline, ErrorScreen &errorScreen)
{
    bool loaded = false;
    try {
        loaded = pipeline.load();
        if (loaded && pipeline.source() != _loadedSource) {
            _loadedSource = pipeline.source();
            emit shaderChanged();
        }
        if (!loaded)
            errorScreen.show(pipeline.program().error().value_or(""), pipeline.program().sources());
    } catch (const std::exception &error) {
        const std::string message = errorMessage(error);
        std::cout << message << std::endl;
        errorScreen.show(message);
    }
    QStringList files;
    for (const std::filesystem::path &file : pipeline.filesRead())
        files << QString::fromStdString(file.string());
    emit shaderFilesRead(files);
    for (const GLenum error : takeGlErrors())
        std::cerr << "morvelin: OpenGL error 0x" << std::hex << error << std::dec << " after loading the shader"
                  << std::endl;
    return loaded;
}
