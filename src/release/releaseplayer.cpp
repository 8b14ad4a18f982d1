/*
 * Pairs the common renderer with the loop that presents the production.
 */
#include "release/releaseplayer.h"

#include "release/releaseloop.h"

ReleasePlayer::ReleasePlayer(Showing showing, QObject *parent)
    : Renderer(std::make_unique<ReleaseLoop>(), std::move(showing), parent)
{
}
