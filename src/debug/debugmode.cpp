#include "debug/debugmode.h"

#include "debug/debugplayer.h"
#include "debug/debugsession.h"

DebugMode::DebugMode(const Showing &showing, const std::optional<SyncEditorAddress> &editor, QObject *parent)
    : ModeRun(std::make_unique<DebugPlayer>(showing), parent)
{
    auto &debugPlayer = static_cast<DebugPlayer &>(player());
    // The session reads the sync tracks and gives them to the player, before the music.
    _session = std::make_unique<DebugSession>(debugPlayer);
    connect(_session.get(), &DebugSession::quitRequested, this, &ModeRun::quitRequested);
    giveTrack();
    _session->followTrack(*debugPlayer.track());
    if (editor)
        _session->connectEditor(editor->host, editor->port);
}

DebugMode::~DebugMode()
{
    // The player before the session that follows it, as every mode's goes first.
    stopPlayer();
}

void DebugMode::hide()
{
    _session->hide();
}

ControlWindow *DebugMode::controlWindow() const
{
    return _session->controlWindow();
}
