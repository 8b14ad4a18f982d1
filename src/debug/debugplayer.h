#pragma once

// Debug mode, for working on the production: the player that shows it in a window, at
// most 60 frames a second, reloads the shader as it is saved and shows a failed build's
// log on a red screen (with its loop, frame limiter, file watcher and error text), the
// control window with its timeline that seeks, pauses, resumes and resets the music, and
// DebugSession, which joins the two with the music and the production's sync tracks, so
// that the shell only makes a session.

#include "music/tempo.h"
#include "render/framecost.h"
#include "render/renderer.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class DebugLoop;
class FileWatcher;

// The development mode: the production in a window at no more than 60 frames per
// second, beside the control window. The shader is reloaded from disk when an editor
// saves it or a file it includes, and on F5; a shader that does not build shows its log,
// with the source lines it names, on a red error screen instead of ending the run. Keys
// of the render window step the music's time by frames, beats and bars. The window may be
// resized: the picture is drawn at its size at once, or at a fraction of it (the render
// scale) and shown scaled up.
class DebugPlayer : public Renderer
{
    Q_OBJECT

public:
    explicit DebugPlayer(Showing showing = {}, QObject *parent = nullptr);
    ~DebugPlayer() override;

    // What F5 does: leave the error screen, if shown, and reload the shader. Any thread.
    void reloadFromDisk();

    // The tempo the beat and bar keys step by: the sync tracks' (it may change while the
    // production plays), or the default without them.
    Tempo tempo() const;

    // A production file that cannot be used (the sync tracks, the tempo): the error screen
    // shows message instead of the picture until it is cleared with none. Any thread.
    void setSyncError(const std::optional<std::string> &message);
    std::optional<std::string> syncError() const;
    // renderScale: the picture is drawn at 1/renderScale of the window's pixels in each
    // direction (1, 2 or 4) and shown scaled up to fill the window; iResolution is the size
    // drawn. The showing's until set; it may change while the player runs (F6 in the render window
    // turns it to the next). Any thread.
    void setRenderScale(int scale);
    int renderScale() const;

    // While set, the window's quit keys and its closing emit quitAsked instead of ending
    // the run, so that unsaved work can be asked about first. Any thread.
    void setAskBeforeQuit(bool ask);

signals:
    void loadStarted();
    // The shader did not build or could not be used: its error shows instead of the picture.
    void loadFailed();
    void frameRendered();
    // A frame's cost, some frames after it was drawn (timer queries are read back late).
    void frameMeasured(const FrameCost &cost);
    // A shader of another text than the last one has been loaded: costs measured before
    // no longer tell about it.
    void shaderChanged();
    // The files the last load read or looked for (the shader and what it includes): the
    // ones a save of which reloads.
    void shaderFilesRead(const QStringList &files);
    void quitAsked();

private:
    DebugLoop &_loop() const;

    // Lives on the main thread with the player; its news only sets a flag the loop reads.
    std::unique_ptr<FileWatcher> _watcher;
};
