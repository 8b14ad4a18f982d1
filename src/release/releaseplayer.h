#pragma once

// The release: the competition presentation, full screen, once.

#include "render/renderer.h"

// The competition presentation: the production once, full screen, in step with its
// music, with no controls and no cursor. Escape, Ctrl+Q, Alt+F4 or a closed window end it.
class ReleasePlayer : public Renderer
{
    Q_OBJECT

public:
    explicit ReleasePlayer(Showing showing = {}, QObject *parent = nullptr);
};
