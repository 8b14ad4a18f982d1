#pragma once

#include "render/renderloop.h"

// The presentation's loop: the window, the precalculation once, then a frame at each of
// the screen's refreshes at the music's position until the window is closed.
class ReleaseLoop : public RenderLoop
{
    Q_OBJECT

public:
    void run(Renderer &renderer) override;
};
