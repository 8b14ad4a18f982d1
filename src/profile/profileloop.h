#pragma once

#include "render/renderloop.h"

// The profile's loop: an off-screen context, the frames of the range drawn one after the
// other as fast as they go, each pass timed, and the report written at the end.
class ProfileLoop : public RenderLoop
{
    Q_OBJECT

public:
    void run(Renderer &renderer) override;
};
