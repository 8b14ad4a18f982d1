#pragma once

#include "render/framecost.h"
#include "render/renderloop.h"
#include "render/rendersettings.h"

#include <SDL.h>

#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class ErrorScreen;
class GlWindow;
class Pipeline;
class Renderer;
class Track;

// Debug mode's loop: the window, the shader loaded again on request, the picture at the
// music's position at no more than the frame rate, the error screen in place of the
// picture while the shader or a production file is broken, and the keys that move the
// music's time. Requests come from the main thread through its atomics and its lock.
class DebugLoop : public RenderLoop
{
    Q_OBJECT

public:
    // What F5 does: leave the error screen, if shown, and load the shader again. Any thread.
    void reloadFromDisk();
    // A production file that cannot be used (the sync tracks, the tempo): the error screen
    // shows message instead of the picture until it is cleared with none. Any thread.
    void setSyncError(const std::optional<std::string> &message);
    std::optional<std::string> syncError() const;
    // Whether the window's quit keys and its closing only ask to quit (quitAsked), for the
    // main thread to decide: set while there is work a quit would lose. Any thread.
    void setAskBeforeQuit(bool ask) { _askBeforeQuit = ask; }

    // The fraction of the window's pixels the picture is drawn at: 1 for all of them, 2
    // for a half in each direction, 4 for a quarter; the picture drawn is shown scaled up
    // to fill the window, and iResolution is its own size. Any thread, at any time.
    void setRenderScale(int scale) { _renderScale = scale; }
    int renderScale() const { return _renderScale; }
    // What F6 in the render window turns scale into: full, 1/2, 1/4, and full again.
    static int nextRenderScale(int scale);
    // The size drawn in a window of size at scale.
    static Resolution drawnSize(Resolution window, int scale);

    void run(Renderer &renderer) override;

signals:
    void loadStarted();
    void loadFailed();
    void frameRendered();
    void frameMeasured(const FrameCost &cost);
    void shaderChanged();
    void shaderFilesRead(const QStringList &files);
    void quitAsked();

private:
    // The window's events: quitting, the keys that move the music's time, and the keys and
    // pointer the shaders read.
    void _handleEvents(Renderer &renderer, Pipeline &pipeline, GlWindow &window);
    // Space: plays music that was never started from its position, else pauses or resumes.
    static void playOrPause(Track &track);
    // Left, Right, Home and their kin move the music's time; false for other keys.
    static bool _moveTime(Renderer &renderer, const SDL_Keysym &key);
    // Loads the shader and binds its uniforms; false, with the log on the error screen,
    // when it cannot be used.
    bool _load(Pipeline &pipeline, ErrorScreen &errorScreen);
    // The final target's picture, drawn smaller, over the whole window.
    static void _showScaledUp(const Pipeline &pipeline, Resolution windowSize);
    // After a move of the time to frame target, the passes' previous frames as they would
    // be there; the number of the frame to draw next.
    static int _rollTo(Pipeline &pipeline, int target);

    // The text of the last shaders loaded, on the render thread.
    std::string _loadedSource;
    std::atomic<bool> _reloadRequested{false};
    std::atomic<bool> _askBeforeQuit{false};
    std::atomic<int> _renderScale{1};
    mutable std::mutex _syncErrorMutex;
    std::optional<std::string> _syncError;
    // Counts the changes of _syncError, so the loop reads it only when it changed.
    std::atomic<int> _syncErrorChanges{0};
};
