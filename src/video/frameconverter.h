#pragma once

#include "render/rendersettings.h"
#include "video/exportformat.h"
#include "video/readbackring.h"

#include <epoxy/gl.h>

// The export's own pass after the production's last: the final picture turned upright
// into the pixel format the codec takes, so that the read-back moves only the bytes the
// file needs and ffmpeg converts nothing. Its YUV is ffmpeg's own conversion from 8-bit
// RGB done on the GPU: the BT.709 matrix, and for 4:2:0 each colour sample taken as
// ffmpeg's scaler takes it, from the pair of pixels of each row averaged and the rows
// filtered with its bicubic weights to half their number, centred between the two rows
// of the 2x2 block, so that colours stay where they are. The RGB formats are the rendered
// pixels exactly.
//
// Its target holds one frame as the encoder takes it: a single glReadPixels of the target
// (readout()) gives the planes one after the other, each row packed.
//
// Made and used on the render thread with the context current; the GL objects go with it.
class FrameConverter
{
public:
    // Throws std::runtime_error when OpenGL cannot make the target or build the pass.
    FrameConverter(ExportFormat::PixelFormat format, Resolution resolution);
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Draws picture (an 8-bit RGBA texture of the resolution, bottom row first) into the
    // target, which it leaves bound as the framebuffer to read. Touches no other state a
    // drawer keeps: the viewport, program, draw framebuffer and texture it uses are as before.
    void convert(GLuint picture);
    // How ReadbackRing reads the target after convert(): frameBytes() of the format.
    const ReadbackRing::Picture &readout() const { return _readout; }

private:
    void _release();

    ReadbackRing::Picture _readout;
    Resolution _resolution;
    GLuint _texture = 0;
    GLuint _framebuffer = 0;
    GLuint _shader = 0;
    GLuint _program = 0;
};
