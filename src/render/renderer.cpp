#include "render/renderer.h"

#include "render/renderloop.h"
#include "render/sdlsurface.h"

#include "common/errormessage.h"
#include "music/track.h"

#include <SDL_image.h>

#include <cassert>
#include <stdexcept>

Renderer::Renderer(std::unique_ptr<RenderLoop> loop, Showing showing, QObject *parent)
    : QObject(parent)
    , _showing(std::move(showing))
    , _loop(std::move(loop))
{
}

Renderer::~Renderer()
{
    // Before any member goes: the loop and the settings are what the thread uses.
    stop();
    join();
}

void Renderer::setTrack(std::unique_ptr<Track> track)
{
    _track = std::move(track);
}

void Renderer::start()
{
    assert(!_thread.joinable() && "a player runs once");
    _alive = true;
    _thread = std::thread(&Renderer::_threadBody, this);
}

void Renderer::stop()
{
    _running = false;
}

void Renderer::join()
{
    if (_thread.joinable())
        _thread.join();
}

bool Renderer::is_alive() const
{
    return _alive;
}

void Renderer::_threadBody()
{
    // The loop's context, window and GL objects are locals of its run(): they are gone by
    // the time a failure is told, so a message is never hidden behind a full-screen picture.
    std::optional<QString> failure;
    try {
        _loop->run(*this);
    } catch (const std::exception &error) {
        failure = QString::fromStdString(errorMessage(error));
    }
    _alive = false;
    if (failure)
        emit failed(*failure);
    emit stopped();
}

RenderSettings Renderer::renderSettings(bool offscreenFinal) const
{
    RenderSettings settings;
    settings.resolution = _showing.resolution;
    settings.superSampling = _showing.superSampling;
    settings.shader = shaderPath();
    settings.folder = production().folder();
    settings.track = _track.get();
    settings.sync = _sync.get();
    settings.offscreenFinal = offscreenFinal;
    return settings;
}

RenderSettings Renderer::offlineSettings(const FrameTiming &timing) const
{
    RenderSettings settings = renderSettings(true);
    settings.frameRate = timing.rate();
    settings.fixedTimestep = true;
    return settings;
}

std::unique_ptr<GlWindow> Renderer::openWindow(bool fullscreen, int swapInterval,
                                               std::optional<Resolution> windowSize, bool resizable) const
{
    // Loaded here rather than at construction: a run without a window needs no icon.
    const auto iconFile = production().icon();
    const SdlSurface icon(IMG_Load(iconFile.string().c_str()));
    if (!icon)
        throw std::runtime_error(iconFile.string() + ": cannot load the icon: " + IMG_GetError());

    const Resolution size = windowSize.value_or(_showing.resolution);
    GlWindow::Options options;
    options.width = size.first;
    options.height = size.second;
    options.fullscreen = fullscreen;
    options.caption = production().title();
    options.icon = icon.get();
    options.swapInterval = swapInterval;
    options.resizable = resizable;
    auto window = std::make_unique<GlWindow>(options);
    // A quit request from before this window (an earlier window's close) is not this run's.
    SDL_FlushEvent(SDL_QUIT);
    return window;
}
