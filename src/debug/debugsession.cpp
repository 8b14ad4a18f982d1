#include "debug/debugsession.h"

#include "debug/controlwindow.h"
#include "debug/player.h"
#include "music/musicsamples.h"
#include "music/track.h"
#include "music/waveform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <iostream>
#include <stdexcept>

DebugSession::DebugSession(DebugPlayer &player, Tempo tempo, QObject *parent)
    : QObject(parent)
    , _tempo(tempo)
    , _player(&player)
{
    player.setTempo(_tempo);
    _window = std::make_unique<ControlWindow>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    _window->setTempo(_tempo);
    connect(_window.get(), &ControlWindow::quitRequested, this, &DebugSession::quitRequested);
    _window->show();
    // The status line reads the music's position on the main thread, when the frame's
    // news arrives; the rate the signal carries is not shown. The news may outlive the
    // player that sent it.
    connect(&player, &DebugPlayer::frameRendered, _window.get(), [this] {
        if (_player && _player->track())
            _window->setTrackPosition(_player->track()->position());
    });
    connect(&player, &DebugPlayer::loadStarted, _window.get(), &ControlWindow::beginLoading);
    connect(&player, &DebugPlayer::loaded, _window.get(), &ControlWindow::finishLoading);
}

DebugSession::~DebugSession() = default;

void DebugSession::followTrack(Track &track)
{
    _window->setDuration(track.duration());
    connect(_window.get(), &ControlWindow::pauseRequested, &track, &Track::pause);
    connect(_window.get(), &ControlWindow::resumeRequested, &track, &Track::resume);
    connect(_window.get(), &ControlWindow::seekRequested, &track, &Track::seek);
    connect(_window.get(), &ControlWindow::resetRequested, &track, &Track::reset);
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
    // The caption follows the music, whoever paused it: Space, the end, the window itself.
    connect(&track, &Track::stateChanged, _window.get(), [this](Track::State state) {
        _window->setPaused(state == Track::State::Paused || state == Track::State::Ended);
    });
}

void DebugSession::hide()
{
    _window->hide();
}
