/*
 * Passes the profile's options straight into the settings of the loop that the base class runs,
 * keeping no copy here.
 */
#include "profile/profileplayer.h"

#include "profile/profileloop.h"

ProfilePlayer::ProfilePlayer(QObject *parent) : Renderer(std::make_unique<ProfileLoop>(), parent) {}

// The cast holds because the constructor hands the base class a ProfileLoop.
ProfileLoop &ProfilePlayer::_loop() const
{
    return static_cast<ProfileLoop &>(loop());
}

void ProfilePlayer::setOutput(const std::filesystem::path &csv)
{
    _loop().settings.output = csv;
}

const std::filesystem::path &ProfilePlayer::output() const
{
    return _loop().settings.output;
}

void ProfilePlayer::setFrames(int first, std::optional<int> end)
{
    _loop().settings.firstFrame = first;
    _loop().settings.endFrame = end;
}

void ProfilePlayer::setTimerQueries(bool use)
{
    _loop().settings.timerQueries = use;
}
