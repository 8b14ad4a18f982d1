/*
 * Wires the player to the progress window: loaded starts the clock, frameWritten carries the
 * counts over with the seconds since then, and the window's cancelRequested comes back as the
 * player's stop().
 */
#include "video/exportsession.h"

#include "video/exportprogress.h"
#include "video/videoplayer.h"

ExportSession::ExportSession(VideoPlayer &player, QObject *parent)
    : QObject(parent)
    , _player(&player)
    , _progress(std::make_unique<ExportProgress>(player.output()))
{
    connect(_progress.get(), &ExportProgress::cancelRequested, this, [this] {
        if (_player)
            _player->stop();
    });
    // The clock starts with the first frame: the preparation before it is no frame's time.
    connect(&player, &VideoPlayer::loaded, this, [this] { _clock.start(); });
    connect(&player, &VideoPlayer::frameWritten, _progress.get(), [this](int written, int total) {
        _progress->setProgress(written, total, _clock.isValid() ? _clock.elapsed() / 1000.0 : 0.0);
    });
    _progress->show();
}

// Defined here, where ExportProgress is complete, as the unique_ptr needs to delete it.
ExportSession::~ExportSession() = default;

void ExportSession::hide()
{
    _progress->hide();
}
