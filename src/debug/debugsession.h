#pragma once

// Debug mode, for working on the production: the player that shows it in a window, at
// most 60 frames a second, reloads the shader as it is saved and shows a failed build's
// log on a red screen (with its frame limiter, file watcher and error text), the
// control window with its timeline that seeks, pauses, resumes and resets the music, and
// DebugSession, which joins the two, the production's sync tracks and the sync editor, so
// that the shell only makes a session.

#include "common/production.h"
#include "music/tempo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControlWindow;
class DebugPlayer;
class RocketClient;
class FileWatcher;
class SyncEdits;
class SyncStore;
class Track;

// One run of debug mode beside its player: it shows the control window and keeps it
// and the player in step. The window's requests go to the music, the music's state and
// position come back to the window with each frame's measured cost (cleared when the
// shader's text changes), the window is locked while a shader loads, and the timeline
// gets the music's waveform, made off the GUI thread. The player belongs to the
// caller and may go first.
//
// The session reads the production's tempo (production.ini) and sync tracks (sync.rocket)
// and hands them to the player and the window. A file that cannot be used shows on the
// player's error screen until it is saved fixed (the tracks: or until the sync editor
// sends keys). Once connectEditor() is called, the sync editor edits the tracks live:
// its keys show in the next frame, its row and pause move the music, its save writes
// sync.rocket, and its cursor follows the music while it plays.
//
// The control window edits the tracks too (SyncEdits: every edit undoable, Ctrl+S saves
// sync.rocket; a save that fails says why in the window and keeps the edits), but only while no editor is connected: the editor owns the keys, and
// shows the ones the picture shows. When one connects, edits not saved are saved first
// (an editor that cannot have them is dropped until they can be), the history is
// forgotten, and the tracks it is asked for take its keys alone; the window says so.
// Quitting (the window, or the player's quit keys) with edits not saved asks whether to
// save them, discard them or go on. A sync.rocket saved by another program is read again
// unless it would replace edits not saved.
class DebugSession : public QObject
{
    Q_OBJECT

public:
    // Shows the control window, which stays above the player's, and gives the player the
    // tracks; call before the player starts. Throws std::runtime_error naming the
    // window's form when it cannot be loaded.
    explicit DebugSession(DebugPlayer &player, QObject *parent = nullptr);
    ~DebugSession() override;

    // Once the player has its music: the window shows its duration, its waveform once
    // made, and its state; the window's and the editor's requests go to it.
    void followTrack(Track &track);
    // Connects to the sync editor at host:port, and again whenever it is not there.
    void connectEditor(const QString &host, quint16 port);
    void hide();

    ControlWindow *controlWindow() const { return _window.get(); }
    Tempo tempo() const;
    const std::shared_ptr<SyncStore> &sync() const { return _sync; }
    RocketClient *editor() const { return _editor.get(); }
    SyncEdits *edits() const { return _edits.get(); }

signals:
    // The control window asks for the end of the run (Quit or its closing).
    void quitRequested();

protected:
    // The control window's closing asks about edits not saved before the window goes.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void _readTempo();
    void _readTracks();
    // Reads one of the production's files; error keeps what went wrong, until it reads well.
    void _read(const std::function<void()> &read, std::optional<std::string> &error);
    void _showErrors();
    void _frameShown();
    // Writes sync.rocket; false, with the cause on standard error and in the window's
    // status line, when it could not.
    bool _saveTracks(QString *failure = nullptr);
    void _tracksChanged();
    void _editsChanged();
    // The tracks' file was saved: read it, unless it holds what the store holds or would
    // replace edits not saved.
    void _tracksFileSaved();
    // Asks about edits not saved, if any; true when the run may end.
    bool _mayQuit();
    // _mayQuit, once at a time: a request while the question is up is refused.
    bool _approveQuit();
    void _requestQuit();

    QPointer<DebugPlayer> _player;
    // The player's: the files the session reads, watches and saves are its.
    const Production _production;
    QPointer<Track> _track;
    std::shared_ptr<SyncStore> _sync;
    std::unique_ptr<ControlWindow> _window;
    std::unique_ptr<SyncEdits> _edits;
    std::unique_ptr<RocketClient> _editor;
    std::unique_ptr<FileWatcher> _tempoWatcher;
    std::unique_ptr<FileWatcher> _tracksWatcher;
    // The production's files that cannot be used, each with its message.
    std::optional<std::string> _tempoError;
    std::optional<std::string> _tracksError;
    bool _asking = false;
    // The window's closing was let go: its quitRequested, which follows, asks nothing.
    bool _quitApproved = false;
    // Changes to the tracks reach the window at most once per event loop pass: the
    // tracks changed since the last (all of them, or those named).
    QTimer _tracksShown;
    bool _allTracksChanged = true;
    std::vector<std::string> _changedTracks;
};
