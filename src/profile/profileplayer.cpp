/*
 * Pairs the Renderer with a ProfileLoop and keeps the run's settings in the Showing that the loop
 * reads.
 */
#include "profile/profileplayer.h"

#include "profile/profileloop.h"

ProfilePlayer::ProfilePlayer(Showing showing, QObject *parent)
    : Renderer(std::make_unique<ProfileLoop>(), std::move(showing), parent)
{
}

void ProfilePlayer::setOutput(const std::filesystem::path &csv)
{
    changeShowing().output = csv;
}

const std::filesystem::path &ProfilePlayer::output() const
{
    return showing().output;
}

// The range is not checked here: the loop throws when it holds no frame.
void ProfilePlayer::setFrames(int first, std::optional<int> end)
{
    changeShowing().firstFrame = first;
    changeShowing().endFrame = end;
}

void ProfilePlayer::setTimerQueries(bool use)
{
    changeShowing().timerQueries = use;
}
