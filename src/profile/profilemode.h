#pragma once

#include "common/showing.h"
#include "render/moderun.h"

// A profile's run: a ProfilePlayer with the production's music, measured and never
// played, and its sync tracks as saved, whose tempo the report's sections follow.
class ProfileMode : public ModeRun
{
    Q_OBJECT

public:
    // Throws std::runtime_error naming the music or the sync file that cannot be read.
    explicit ProfileMode(const Showing &showing, QObject *parent = nullptr);
};
