#include "debug/debugsession.h"

#include "common/errormessage.h"
#include "common/production.h"
#include "debug/controlwindow.h"
#include "debug/debugplayer.h"
#include "debug/filewatcher.h"
#include "music/musicsamples.h"
#include "music/track.h"
#include "music/waveform.h"
#include "sync/rocketclient.h"
#include "sync/syncedits.h"
#include "sync/syncstore.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

DebugSession::DebugSession(DebugPlayer &player, QObject *parent)
    : QObject(parent)
    , _player(&player)
    , _production(player.production())
    , _sync(std::make_shared<SyncStore>())
{
    // The tracks first: their file may state the tempo production.ini leaves out.
    _readTracks();
    _readTempo();
    player.setSync(_sync);

    _window = std::make_unique<ControlWindow>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    _window->setTempo(_sync->tempo());
    connect(_window.get(), &ControlWindow::quitRequested, this, &DebugSession::_requestQuit);
    connect(&player, &DebugPlayer::quitAsked, this, &DebugSession::_requestQuit);
    _window->installEventFilter(this);
    _window->show();

    // The window's edits, each undoable.
    _edits = std::make_unique<SyncEdits>(_sync);
    SyncEdits *edits = _edits.get();
    connect(_window.get(), &ControlWindow::keysRequested, edits, &SyncEdits::setKeys);
    connect(_window.get(), &ControlWindow::keysDragged, edits, &SyncEdits::dragKeys);
    connect(_window.get(), &ControlWindow::dragFinished, edits, &SyncEdits::finishDrag);
    connect(_window.get(), &ControlWindow::keysDeleteRequested, edits, &SyncEdits::deleteKeys);
    connect(_window.get(), &ControlWindow::interpolationRequested, edits, &SyncEdits::setInterpolation);
    connect(_window.get(), &ControlWindow::undoRequested, edits, &SyncEdits::undo);
    connect(_window.get(), &ControlWindow::redoRequested, edits, &SyncEdits::redo);
    connect(_window.get(), &ControlWindow::valueTried, this,
            [this](const std::string &track, std::optional<float> value) { _sync->setOverride(track, value); });
    connect(_window.get(), &ControlWindow::saveRequested, this, [this] { _saveTracks(); });
    connect(edits, &SyncEdits::stateChanged, this, &DebugSession::_editsChanged);
    // The status line reads the music's position on the main thread, when the frame's
    // news arrives. The news may outlive the player that sent it.
    connect(&player, &DebugPlayer::frameRendered, this, &DebugSession::_frameShown);
    connect(&player, &DebugPlayer::loadStarted, _window.get(), &ControlWindow::beginLoading);
    connect(&player, &DebugPlayer::loaded, _window.get(), &ControlWindow::finishLoading);
    // On the error screen the window answers too: the music can still be paused, sought and quit.
    connect(&player, &DebugPlayer::loadFailed, _window.get(), &ControlWindow::finishLoading);
    connect(&player, &DebugPlayer::frameMeasured, _window.get(), &ControlWindow::showFrameCost);
    connect(&player, &DebugPlayer::shaderChanged, _window.get(), &ControlWindow::clearFrameCosts);

    // The files are read again when saved: the tempo always, the tracks while they are
    // broken or no editor holds newer ones.
    _tempoWatcher = std::make_unique<FileWatcher>(_production.file(Production::SettingsFile));
    connect(_tempoWatcher.get(), &FileWatcher::settled, this, [this] {
        _readTempo();
        _window->setTempo(_sync->tempo());
    });
    _tracksWatcher = std::make_unique<FileWatcher>(_production.file(Production::TracksFile));
    connect(_tracksWatcher.get(), &FileWatcher::settled, this, &DebugSession::_tracksFileSaved);

    _tracksShown.setSingleShot(true);
    _tracksShown.setInterval(0);
    connect(&_tracksShown, &QTimer::timeout, this, &DebugSession::_tracksChanged);
    connect(_sync.get(), &SyncStore::changed, this, [this](const SyncStore::ChangedTracks &changed) {
        _allTracksChanged = _allTracksChanged || changed.all;
        for (const std::string &name : changed.names)
            if (std::ranges::find(_changedTracks, name) == _changedTracks.end())
                _changedTracks.push_back(name);
        _tracksShown.start();
    });
    _tracksChanged();
}

DebugSession::~DebugSession() = default;

Tempo DebugSession::tempo() const
{
    return _sync->tempo();
}

void DebugSession::_readTempo()
{
    _read([this] { _sync->setTempo(SyncStore::readTempo(_production, _sync->tracks())); }, _tempoError);
}

void DebugSession::_readTracks()
{
    _read([this] { _sync->setTracks(SyncStore::readTracks(_production)); }, _tracksError);
}

void DebugSession::_tracksFileSaved()
{
    if (!_tracksError && _editor && _editor->isConnected())
        return;
    // Our own save comes back here too: the file then holds what the store holds, and the
    // history stays.
    std::optional<SyncTracks> read;
    if (!_tracksError) {
        try {
            read = SyncStore::readTracks(_production);
        } catch (const std::exception &) {
        }
    }
    const bool same = read && *read == _sync->tracks();
    if (!_tracksError && !same && _edits->isModified()) {
        std::cerr << "morvelin: " << _production.file(Production::TracksFile).string()
                  << " changed on disk and was not read: the control window has edits not saved" << std::endl;
        return;
    }
    _readTracks();
    _readTempo();
    _window->setTempo(_sync->tempo());
    if (!_tracksError && !same)
        _edits->forget();
}

void DebugSession::_read(const std::function<void()> &read, std::optional<std::string> &error)
{
    try {
        read();
        error.reset();
    } catch (const std::exception &failure) {
        error = errorMessage(failure);
    }
    _showErrors();
}

void DebugSession::_showErrors()
{
    if (_player)
        _player->setSyncError(_tempoError ? _tempoError : _tracksError);
}

void DebugSession::followTrack(Track &track)
{
    _track = &track;
    _window->setDuration(track.duration());
    // Nothing starts the music by itself; once asked, it plays from where it stands, a
    // seek made before included.
    connect(_window.get(), &ControlWindow::playRequested, &track, [&track] { track.playFrom(track.position()); });
    connect(_window.get(), &ControlWindow::pauseRequested, &track, &Track::pause);
    connect(_window.get(), &ControlWindow::resumeRequested, &track, &Track::resume);
    connect(_window.get(), &ControlWindow::seekRequested, &track, &Track::seek);
    connect(_window.get(), &ControlWindow::resetRequested, &track, &Track::reset);
    // The caption follows the music, whoever paused it: Space, the end, the window itself.
    const auto showState = [this](Track::State state) {
        if (state == Track::State::Stopped)
            _window->setNotStarted();
        else
            _window->setPaused(state == Track::State::Paused || state == Track::State::Ended);
    };
    connect(&track, &Track::stateChanged, _window.get(), showState);
    showState(track.state());
    // Silence has no waveform: the timeline shows its bars alone.
    if (track.isSilent())
        return;
    // The timeline's waveform waits for the music's decoding and reads all of it: both
    // off the GUI thread. The window may be gone by the time it is ready.
    QThreadPool::globalInstance()->start(
        [samples = track.decodedSamples(), window = QPointer<ControlWindow>(_window.get())] {
            try {
                auto waveform = std::make_shared<const Waveform>(*samples.get());
                QMetaObject::invokeMethod(qApp, [window, waveform] {
                    if (window)
                        window->setWaveform(waveform);
                });
            } catch (const std::exception &error) {
                std::cerr << "morvelin: the timeline shows no waveform: " << error.what() << std::endl;
            }
        });
}

void DebugSession::connectEditor(const QString &host, quint16 port)
{
    // The client puts the editor's keys into the tracks itself.
    _editor = std::make_unique<RocketClient>(host, port, _sync);
    // The editor takes the tracks over: what the window edited is saved before it does.
    _editor->setGate([this] {
        QString failure;
        if (_edits->isModified() && !_saveTracks(&failure))
            return QStringLiteral("the control window's edits could not be saved before it took the tracks: ") + failure;
        return QString();
    });
    connect(_editor.get(), &RocketClient::connected, this, [this] {
        _edits->setEnabled(false);
        _window->setEditing(false, tr("The sync editor at %1 is connected: keys are edited there.").arg(_editor->address()));
    });
    connect(_editor.get(), &RocketClient::disconnected, this, [this] {
        _edits->setEnabled(true);
        _window->setEditing(true);
    });
    connect(_editor.get(), &RocketClient::keySet, this, [this] {
        // The editor's keys replace a file that could not be read.
        if (_tracksError) {
            _tracksError.reset();
            _showErrors();
        }
    });
    connect(_editor.get(), &RocketClient::rowRequested, this, [this](int row) {
        if (_track)
            _track->seek(_sync->tempo().secondsAt(row));
    });
    connect(_editor.get(), &RocketClient::pauseRequested, this, [this](bool paused) {
        if (!_track)
            return;
        // The editor's play starts music that has not started yet, where it stands.
        if (paused)
            _track->pause();
        else if (_track->state() == Track::State::Stopped)
            _track->playFrom(_track->position());
        else
            _track->resume();
    });
    connect(_editor.get(), &RocketClient::saveRequested, this, [this] { _saveTracks(); });
    _editor->start();
}

void DebugSession::hide()
{
    _window->hide();
}

void DebugSession::_frameShown()
{
    if (!_player || !_track)
        return;
    const double position = _track->position();
    _window->setTrackPosition(position);
    if (_editor && _track->state() == Track::State::Playing)
        _editor->sendRow(_sync->tempo().currentRow(position));
}

bool DebugSession::_saveTracks(QString *failure)
{
    const auto file = _production.file(Production::TracksFile);
    try {
        _sync->write(file);
        std::cout << "Saved the sync tracks to " << file.string() << std::endl;
        _edits->setSaved();
        _window->setSaveFailure({});
        return true;
    } catch (const std::exception &error) {
        // The edits stay, not saved, for a save that can write.
        const std::string message = errorMessage(error);
        std::cerr << "morvelin: the sync tracks were not saved: " << message << std::endl;
        _window->setSaveFailure(tr("Not saved: %1").arg(QString::fromStdString(message)));
        if (failure)
            *failure = QString::fromStdString(message);
        return false;
    }
}

void DebugSession::_tracksChanged()
{
    // A key copies its own track only; the whole set when the set itself changed, or
    // when a key made a track the window does not list yet.
    const bool all = std::exchange(_allTracksChanged, false);
    const std::vector<std::string> names = std::exchange(_changedTracks, {});
    if (!all && _window->updateSyncTracks(_sync->tracksCalled(names)))
        return;
    _window->setSyncTracks(_sync->tracks());
    _window->setRanges(_sync->ranges());
}

void DebugSession::_editsChanged()
{
    _window->setEditState(_edits->canUndo(), _edits->canRedo(), _edits->isModified());
    if (_player)
        _player->setAskBeforeQuit(_edits->isModified());
}

bool DebugSession::_mayQuit()
{
    if (!_edits->isModified())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Morvelin"),
                    tr("The sync tracks have edits that are not saved."), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    _window.get());
    box.setInformativeText(tr("Save them to %1 before quitting?")
                               .arg(QString::fromStdString(_production.file(Production::TracksFile).filename().string())));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save: {
        QString failure;
        if (_saveTracks(&failure))
            return true;
        QMessageBox::warning(_window.get(), QStringLiteral("Morvelin"), tr("The sync tracks were not saved: %1").arg(failure));
        return false;
    }
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

bool DebugSession::_approveQuit()
{
    // A second request while the question is up is the same question.
    if (_asking)
        return false;
    _asking = true;
    const bool quit = _mayQuit();
    _asking = false;
    return quit;
}

void DebugSession::_requestQuit()
{
    const bool quit = std::exchange(_quitApproved, false) || _approveQuit();
    if (quit)
        emit quitRequested();
}

bool DebugSession::eventFilter(QObject *object, QEvent *event)
{
    // The window asks to quit once its closing has been accepted, when it is already
    // going: a run that goes on (Cancel) has to keep it, so the question comes first.
    if (object == _window.get() && event->type() == QEvent::Close) {
        if (!_approveQuit()) {
            event->ignore();
            return true;
        }
        _quitApproved = true;
    }
    return QObject::eventFilter(object, event);
}
