#pragma once

// The renderer: what draws the production's pictures. Renderer is the players' base and
// owns the render thread and the RenderLoop it runs; on that thread a loop opens its
// context (GlWindow or OffscreenContext) and makes a Pipeline: the shader program, its
// inputs and the frame's passes, as the loop calls them. FrameTiming is the pictures'
// clock every mode shares.
// Each input of the shader is a class of its own in inputs/, listed in ShaderInputs.

#include "common/showing.h"
#include "render/glwindow.h"
#include "render/rendersettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

class RenderLoop;
class SyncStore;
class Track;

// The base of the players: a run's settings (its Showing, handed in by the mode), and the
// render thread's life, written once.
// start() runs the player's RenderLoop on a thread of its own; when the loop returns or
// throws, the thread says so (failed with the reason, then stopped, always last). The
// destructor stops and joins a thread still running before any member goes, and the
// loop, which holds all the state the thread uses, is a member: so the thread cannot
// outlive what it uses. What a subclass adds lives on the main thread only.
//
// The object lives on the main thread; its signals are emitted on the render thread and
// reach their receivers through Qt's queued delivery, so the render thread never waits.
class Renderer : public QObject
{
    Q_OBJECT

public:
    using Resolution = ::Resolution;

    ~Renderer() override;

    void start();
    // Ends the loop at its next check; nothing else is interrupted. Any thread.
    void stop();
    void join();
    bool is_alive() const;
    // Until stop(), from any thread: what a loop checks each frame.
    bool isRunning() const { return _running; }

    // The frames drawn and shown (or handed on) since start(). Any thread.
    int framesShown() const { return _framesShown; }
    // The loop has shown (or handed on) one more frame.
    void countFrameShown() { ++_framesShown; }

    Track *track() const { return _track.get(); }
    void setTrack(std::unique_ptr<Track> track);
    // The production's sync tracks; none leaves the shader's own uniforms at 0. Shared with
    // debug mode's session, which edits them while the loop reads them.
    SyncStore *sync() const { return _sync.get(); }
    void setSync(std::shared_ptr<SyncStore> sync) { _sync = std::move(sync); }
    // What this run plays and how; the setters below change it before start().
    const Showing &showing() const { return _showing; }
    const Production &production() const { return _showing.production; }
    std::filesystem::path shaderPath() const { return _showing.production.shader(); }
    Resolution resolution() const { return _showing.resolution; }
    void setResolution(Resolution resolution) { _showing.resolution = resolution; }
    int superSampling() const { return _showing.superSampling; }
    void setSuperSampling(int samples) { _showing.superSampling = samples; }
    bool windowed() const { return _showing.windowed; }
    void setWindowed(bool windowed) { _showing.windowed = windowed; }

    // What the pipeline of this run is made from.
    RenderSettings renderSettings(bool offscreenFinal = false) const;
    // The same for an off-line run (an export, a profile): the final pass off-screen, and
    // the pictures' times stepping by exactly one frame of timing.
    RenderSettings offlineSettings(const FrameTiming &timing) const;
    // The render window with its GL context, the icon and the caption; windowSize when
    // given, else resolution (the passes draw at resolution either way), and with
    // resizable one the user may resize. Throws std::runtime_error naming the icon or
    // SDL's reason. On the render thread.
    std::unique_ptr<GlWindow> openWindow(bool fullscreen, int swapInterval,
                                         std::optional<Resolution> windowSize = std::nullopt,
                                         bool resizable = false) const;

signals:
    void stopped();
    void loaded();
    // The run could not go on (a file that cannot be read, a shader that does not build,
    // no window): emitted with the reason just before stopped.
    void failed(QString message);

protected:
    // The player hands over the loop it runs and what the run plays.
    Renderer(std::unique_ptr<RenderLoop> loop, Showing showing, QObject *parent = nullptr);
    // That loop, where a player keeps its requests.
    RenderLoop &loop() const { return *_loop; }
    // For a player's setters of its mode's settings, before start().
    Showing &changeShowing() { return _showing; }

private:
    void _threadBody();

    std::unique_ptr<Track> _track;
    std::shared_ptr<SyncStore> _sync;
    Showing _showing;
    std::atomic<bool> _running{true};
    std::atomic<bool> _alive{false};
    std::atomic<int> _framesShown{0};
    const std::unique_ptr<RenderLoop> _loop;
    std::thread _thread;
};
