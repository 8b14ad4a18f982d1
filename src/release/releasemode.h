#pragma once

#include "common/showing.h"
#include "render/moderun.h"

// The presentation's run: a ReleasePlayer with the production's music, started as soon as
// the picture is ready, and its sync tracks as saved. Nothing is shown beside it.
class ReleaseMode : public ModeRun
{
    Q_OBJECT

public:
    // Throws std::runtime_error naming the music or the sync file that cannot be read.
    explicit ReleaseMode(const Showing &showing, QObject *parent = nullptr);
};
