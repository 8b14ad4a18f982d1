#pragma once

#include "render/renderloop.h"
#include "render/frametiming.h"
#include "render/rendersettings.h"

#include <epoxy/gl.h>

class GlWindow;

// The export's loop: the preview window or an off-screen context, the frames of the range
// drawn at their fixed times, read back through a ring and handed to the encoder, the
// progress line of each frame on standard output.
class VideoLoop : public RenderLoop
{
    Q_OBJECT

public:
    // Frames in flight between drawing and the encoder's queue: the read-back of one
    // overlaps the drawing of the next.
    static constexpr int ReadbackBufferCount = 3;

    void run(Renderer &renderer) override;

signals:
    // After each frame handed to the encoder: written of the total frames of this export.
    void frameWritten(int written, int total);

private:
    static void _showPreview(GlWindow &window, Resolution resolution, GLuint finalFramebuffer);
};
