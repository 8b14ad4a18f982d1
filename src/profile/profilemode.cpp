/*
 * Hands a new ProfilePlayer to ModeRun, then supplies its track and sync.
 */
#include "profile/profilemode.h"

#include "profile/profileplayer.h"

ProfileMode::ProfileMode(const Showing &showing, QObject *parent)
    : ModeRun(std::make_unique<ProfilePlayer>(showing), parent)
{
    giveTrack();
    giveSavedSync();
}
