#pragma once

#include "debug/shaderwatcher.h"
#include "music/tempo.h"
#include "render/framecost.h"
#include "render/renderer.h"

#include <SDL.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ErrorScreen;
class Pipeline;

// The development mode: the production in a window at no more than 60 frames per
// second, beside the control window. The shader is reloaded from disk when an editor
// saves it or a file it includes, and on F5; a shader that does not build shows its log, with the source lines
// it names, on a red error screen instead of ending the run. Keys of the render window
// step the music's time by frames, beats and bars.
class DebugPlayer : public Renderer
{
    Q_OBJECT

public:
    static constexpr double FPS = 60.0;

    explicit DebugPlayer(QObject *parent = nullptr);
    ~DebugPlayer() override;

    // Both may be called from any thread; the next loop pass acts on them.
    void precalc();
    void loadShader();
    // What F5 does: leave the error screen, if shown, and reload the shader. Any thread.
    void reloadFromDisk();

    // The tempo the beat and bar keys step by: the sync tracks' (it may change while the
    // production plays), or the default without them.
    Tempo tempo() const;
    // The render window's keys that move the time, in seconds: one frame, one beat, one bar.
    double frameStep() const { return 1.0 / FPS; }
    double beatStep() const { return tempo().secondsPerBeat(); }
    double barStep() const { return tempo().secondsPerBar(); }

    // A production file that cannot be used (the sync tracks, the tempo): the error screen
    // shows message instead of the picture until it is cleared with none. Any thread.
    void setSyncError(const std::optional<std::string> &message);
    std::optional<std::string> syncError() const;

signals:
    void paused();
    void loadStarted();
    void frameRendered(double rate);
    // A frame's cost, some frames after it was drawn (timer queries are read back late).
    void frameMeasured(const FrameCost &cost);
    // A shader of another text than the last one has been loaded: costs measured before
    // no longer tell about it.
    void shaderChanged();
    // The files the last load read or looked for (the shader and what it includes): the
    // ones a save of which reloads.
    void shaderFilesRead(const QStringList &files);

protected:
    int _run() override;

private:
    void _handleEvents();
    // Left, Right, Home and their kin move the music's time; false for other keys.
    bool _moveTime(const SDL_Keysym &key);
    // Loads the shader and binds its uniforms; false, with the log on the error screen,
    // when it cannot be used.
    bool _load(Pipeline &pipeline, ErrorScreen &errorScreen);

    // The text of the last shader loaded, on the render thread.
    std::string _loadedSource;

    std::atomic<bool> _doprecalc{true};
    std::atomic<bool> _reloadShader{true};
    std::atomic<bool> _reloadRequested{false};
    mutable std::mutex _syncErrorMutex;
    std::optional<std::string> _syncError;
    // Counts the changes of _syncError, so the loop reads it only when it changed.
    std::atomic<int> _syncErrorChanges{0};
    // Lives on the main thread with the player; its news only sets a flag the loop reads.
    std::unique_ptr<ShaderWatcher> _watcher;
};
