/*
 * Gives the player its music and saved sync before the optional progress session attaches to it,
 * and stops the player before that session is destroyed.
 */
#include "video/exportmode.h"

#include "video/exportsession.h"
#include "video/videoplayer.h"

ExportMode::ExportMode(const Showing &showing, bool progressWindow, QObject *parent)
    : ModeRun(std::make_unique<VideoPlayer>(showing), parent)
{
    giveTrack();
    giveSavedSync();
    if (progressWindow)
        _session = std::make_unique<ExportSession>(static_cast<VideoPlayer &>(player()));
}

ExportMode::~ExportMode()
{
    stopPlayer();
}

void ExportMode::hide()
{
    if (_session)
        _session->hide();
}
