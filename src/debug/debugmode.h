#pragma once

#include "common/showing.h"
#include "render/moderun.h"
#include "sync/synceditoraddress.h"

#include <memory>
#include <optional>

class ControlWindow;
class DebugSession;

// Debug mode's run: a DebugPlayer with the session beside it (the control window, the
// sync tracks it edits, the editor's link when one is asked for), the session's quit
// request the run's end.
class DebugMode : public ModeRun
{
    Q_OBJECT

public:
    // Throws std::runtime_error naming the music that cannot be played.
    DebugMode(const Showing &showing, const std::optional<SyncEditorAddress> &editor, QObject *parent = nullptr);
    ~DebugMode() override;

    void hide() override;
    ControlWindow *controlWindow() const;

private:
    std::unique_ptr<DebugSession> _session;
};
