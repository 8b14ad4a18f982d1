/*
 * Hands Renderer a ReleaseLoop, whose run() does the work.
 */
#include "release/releaseplayer.h"

#include "release/releaseloop.h"

ReleasePlayer::ReleasePlayer(QObject *parent) : Renderer(std::make_unique<ReleaseLoop>(), parent) {}
