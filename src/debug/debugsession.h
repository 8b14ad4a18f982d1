#pragma once

// Debug mode, for working on the production: the player that shows it in a window, at
// most 60 frames a second, reloads the shader as it is saved and shows a failed build's
// log on a red screen (with its frame limiter, shader watcher and error text), the
// control window with its timeline that seeks, pauses, resumes and resets the music, and
// DebugSession, which joins the two so that the shell only makes a session.

#include "music/tempo.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ControlWindow;
class DebugPlayer;
class Track;

// One run of debug mode beside its player: it shows the control window and keeps it
// and the player in step. The window's requests go to the music, the music's state and
// position come back to the window, the window is locked while a shader loads, and the
// timeline gets the music's waveform, made off the GUI thread. The player and the window
// are handed the same tempo. The player belongs to the caller and may go first.
class DebugSession : public QObject
{
    Q_OBJECT

public:
    // Shows the control window, which stays above the player's. Throws std::runtime_error
    // naming the window's form when it cannot be loaded.
    explicit DebugSession(DebugPlayer &player, Tempo tempo = {}, QObject *parent = nullptr);
    ~DebugSession() override;

    // Once the player has its music: the window shows its duration, its waveform once
    // made, and its state; the window's requests go to it.
    void followTrack(Track &track);
    void hide();

    ControlWindow *controlWindow() const { return _window.get(); }
    const Tempo &tempo() const { return _tempo; }

signals:
    // The control window asks for the end of the run (Quit or its closing).
    void quitRequested();

private:
    const Tempo _tempo;
    QPointer<DebugPlayer> _player;
    std::unique_ptr<ControlWindow> _window;
};
