/*
 * Hands the player its track and saved sync, then lets the loaded signal start the music.
 */
#include "release/releasemode.h"

#include "music/track.h"
#include "release/releaseplayer.h"

ReleaseMode::ReleaseMode(const Showing &showing, QObject *parent)
    : ModeRun(std::make_unique<ReleasePlayer>(showing), parent)
{
    giveTrack();
    giveSavedSync();
    connect(&player(), &Renderer::loaded, player().track(), &Track::play);
}
