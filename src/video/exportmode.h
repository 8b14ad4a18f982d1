#pragma once

#include "common/showing.h"
#include "render/moderun.h"

#include <memory>

class ExportSession;

// An export's run: a VideoPlayer with the production's music and its sync tracks as
// saved, and, for an export started from the launcher, the progress window beside it.
class ExportMode : public ModeRun
{
    Q_OBJECT

public:
    // Throws std::runtime_error naming the music or the sync file that cannot be read.
    ExportMode(const Showing &showing, bool progressWindow, QObject *parent = nullptr);
    ~ExportMode() override;

    void hide() override;

private:
    std::unique_ptr<ExportSession> _session;
};
