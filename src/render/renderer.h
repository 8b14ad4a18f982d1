#pragma once

// The renderer: what draws the production's pictures. Renderer is the players' base and
// owns the render thread; on that thread a player opens its context (GlWindow or
// OffscreenContext) and makes a Pipeline: the shader program, its inputs and the frame's
// passes, as the loop calls them.
// Each input of the shader is a class of its own in inputs/, listed in ShaderInputs.

#include "render/glwindow.h"
#include "render/rendersettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

class SyncStore;
class Track;

// The base of the three players: a run's settings, and the render thread's life, written
// once. start() runs the player's _run on a thread of its own; when _run returns or
// throws, the thread says so (failed with the reason, then stopped, always last), and
// the object's destructor stops and joins a thread still running. A player's loop makes
// everything it draws with (its context, a Pipeline) as locals of _run, and reads its
// own members only as settings fixed before start() or atomics.
//
// The object lives on the main thread; its signals are emitted on the render thread and
// reach their receivers through Qt's queued delivery, so the render thread never waits.
class Renderer : public QObject
{
    Q_OBJECT

public:
    using Resolution = ::Resolution;

    static constexpr const char *Caption = "Morvelin by Pallisto";
    static std::filesystem::path shaderPath();
    static std::filesystem::path iconPath();

    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    void start();
    // Ends the loop at its next check; nothing else is interrupted. Any thread.
    void stop();
    void join();
    bool is_alive() const;

    // The frames drawn and shown (or handed on) since start(). Any thread.
    int framesShown() const { return _framesShown; }

    Track *track() const { return _track.get(); }
    void setTrack(std::unique_ptr<Track> track);
    // The production's sync tracks; none leaves the shader's own uniforms at 0. Shared with
    // debug mode's session, which edits them while the loop reads them.
    SyncStore *sync() const { return _sync.get(); }
    void setSync(std::shared_ptr<SyncStore> sync) { _sync = std::move(sync); }
    Resolution resolution() const { return _resolution; }
    void setResolution(Resolution resolution) { _resolution = resolution; }
    int superSampling() const { return _superSampling; }
    void setSuperSampling(int samples) { _superSampling = samples; }
    bool windowed() const { return _windowed; }
    void setWindowed(bool windowed) { _windowed = windowed; }

signals:
    void stopped();
    void loaded();
    // The run could not go on (a file that cannot be read, a shader that does not build,
    // no window): emitted with the reason just before stopped.
    void failed(QString message);

protected:
    // The player's loop, on the render thread; returns 0. Throws std::runtime_error with
    // the reason the run cannot go on.
    virtual int _run() = 0;

    // Until stop(), from any thread.
    bool _isRunning() const { return _running; }
    // After each frame the loop has shown.
    void _frameShown() { ++_framesShown; }
    // What the pipeline of this run is made from.
    RenderSettings _renderSettings(bool offscreenFinal = false) const;
    // The render window with its GL context, the icon and the caption; windowSize when
    // given, else resolution (the passes draw at resolution either way). Throws
    // std::runtime_error naming the icon or SDL's reason.
    std::unique_ptr<GlWindow> _openWindow(bool fullscreen, int swapInterval,
                                          std::optional<Resolution> windowSize = std::nullopt) const;

private:
    void _threadBody();

    std::unique_ptr<Track> _track;
    std::shared_ptr<SyncStore> _sync;
    Resolution _resolution{1920, 1080};
    int _superSampling = 1;
    bool _windowed = false;
    std::atomic<bool> _running{true};
    std::atomic<bool> _alive{false};
    std::atomic<int> _framesShown{0};
    std::thread _thread;
};
