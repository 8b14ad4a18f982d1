#include "debug/player.h"

#include "common/errormessage.h"
#include "debug/errorscreen.h"
#include "debug/framelimiter.h"
#include "music/track.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"

#include <iostream>

DebugPlayer::DebugPlayer(QObject *parent)
    : Renderer(parent)
    , _watcher(std::make_unique<ShaderWatcher>(shaderPath()))
{
    connect(_watcher.get(), &ShaderWatcher::settled, this, &DebugPlayer::reloadFromDisk);
    // Sent by the render thread after each load; the watcher lives here, on the main thread.
    connect(this, &DebugPlayer::shaderFilesRead, _watcher.get(), [this](const QStringList &files) {
        std::vector<std::filesystem::path> paths{shaderPath()};
        for (const QString &file : files)
            paths.emplace_back(file.toStdString());
        _watcher->setFiles(paths);
    });
}

DebugPlayer::~DebugPlayer() = default;

void DebugPlayer::precalc()
{
    _doprecalc = true;
}

void DebugPlayer::loadShader()
{
    _reloadShader = true;
}

void DebugPlayer::reloadFromDisk()
{
    _reloadRequested = true;
}

Tempo DebugPlayer::tempo() const
{
    return sync() ? sync()->tempo() : Tempo();
}

void DebugPlayer::setSyncError(const std::optional<std::string> &message)
{
    std::lock_guard lock(_syncErrorMutex);
    _syncError = message;
    ++_syncErrorChanges;
}

std::optional<std::string> DebugPlayer::syncError() const
{
    std::lock_guard lock(_syncErrorMutex);
    return _syncError;
}

int DebugPlayer::_run()
{
    FrameLimiter clock(FPS);
    // The frame limiter paces the loop; waiting for the display's refresh as well would halve the rate.
    const auto window = _openWindow(!windowed(), 0);
    Pipeline pipeline(_renderSettings());
    PassTimer timer;
    if (!timer.measuresGpu())
        std::cout << "OpenGL offers no timer queries here: measuring the CPU time of the frames only" << std::endl;
    pipeline.setTimer(&timer);
    ErrorScreen errorScreen(resolution());
    bool errored = false;
    bool syncErrored = false;
    int syncErrorChanges = 0;
    int frame = 0;

    while (_isRunning()) {
        _handleEvents();
        if (_reloadRequested.exchange(false)) {
            errored = false;
            _reloadShader = true;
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
                _reloadShader = true;
            }
            syncErrored = _syncError.has_value();
        }
        if (errored || syncErrored) {
            errorScreen.draw();
            window->swap();
            clock.wait();
            continue;
        }
        if (_reloadShader) {
            emit loadStarted();
            errored = !_load(pipeline, errorScreen);
            _doprecalc = true;
            _reloadShader = false;
            if (errored) {
                clock.wait();
                continue;
            }
        }
        if (_doprecalc)
            frame = 0;
        const double time = track()->position();
        timer.beginFrame(frame, time);
        if (_doprecalc) {
            pipeline.precalc();
            _doprecalc = false;
            emit loaded();
        }
        pipeline.setTime(time);
        pipeline.draw(frame);
        timer.endFrame();
        window->swap();
        for (const FrameCost &cost : timer.takeFinished())
            emit frameMeasured(cost);
        _frameShown();
        clock.wait();
        ++frame;
        emit frameRendered(clock.rate());
    }
    return 0;
}

void DebugPlayer::_handleEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (GlWindow::isQuitEvent(event, false)) {
            stop();
        } else if (event.type == SDL_KEYDOWN && _moveTime(event.key.keysym)) {
            // Held down, these keys repeat: a held Right walks through the frames.
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_SPACE) {
                track()->togglePause();
                emit paused();
            } else if (event.key.keysym.sym == SDLK_F5) {
                reloadFromDisk();
            }
        }
    }
}

// Stepping by frames is for looking at one picture after another, so it stops the music;
// beats and bars move while the music goes on as it was. A seek after the end of the
// music plays from the new place, as the control window's slider does.
bool DebugPlayer::_moveTime(const SDL_Keysym &key)
{
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    double step = 0.0;
    switch (key.sym) {
    case SDLK_LEFT: step = -(shift ? beatStep() : frameStep()); break;
    case SDLK_RIGHT: step = shift ? beatStep() : frameStep(); break;
    case SDLK_PAGEUP: step = -barStep(); break;
    case SDLK_PAGEDOWN: step = barStep(); break;
    case SDLK_HOME: track()->seek(0.0); return true;
    default: return false;
    }
    if (!shift && (key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT))
        track()->pause();
    track()->seek(track()->position() + step);
    return true;
}

// An unreadable file or a uniform of the wrong type is shown like a compiler error, so
// the run goes on and F5 can retry. A reload is also where a work session could leak or
// break GL state: standard error says so when it did, once per reload, never per frame.
bool DebugPlayer::_load(Pipeline &pipeline, ErrorScreen &errorScreen)
{
    bool loaded = false;
    try {
        loaded = pipeline.load();
        if (loaded && pipeline.program().source() != _loadedSource) {
            _loadedSource = pipeline.program().source();
            emit shaderChanged();
        }
        if (!loaded)
            errorScreen.show(pipeline.program().error().value_or(""), pipeline.program().sources());
    } catch (const std::exception &error) {
        glUseProgram(0);
        const std::string message = errorMessage(error);
        std::cout << message << std::endl;
        errorScreen.show(message);
    }
    QStringList files;
    for (const std::filesystem::path &file : pipeline.program().filesRead())
        files << QString::fromStdString(file.string());
    emit shaderFilesRead(files);
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        std::cerr << "morvelin: OpenGL error 0x" << std::hex << error << std::dec << " after loading the shader"
                  << std::endl;
    return loaded;
}
