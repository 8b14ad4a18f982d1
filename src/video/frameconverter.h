#pragma once

#include "render/fragmentprogram.h"
#include "render/globject.h"
#include "render/gltexture.h"
#include "render/rendersettings.h"
#include "video/exportformat.h"
#include "video/readbackring.h"

#include <epoxy/gl.h>

#include <vector>

// The export's own step after the production's last pass: the final picture turned
// upright into the pixel format the codec takes, so that the read-back moves only the
// bytes the file needs and ffmpeg converts nothing. Its YUV is ffmpeg's own conversion
// from 8-bit RGB done on the GPU: the BT.709 matrix, and for 4:2:0 each colour sample
// taken as ffmpeg's scaler takes it, from the pair of pixels of each row averaged and the
// rows filtered with its bicubic weights to half their number, centred between the two
// rows of the 2x2 block, so that colours stay where they are. The RGB formats are the
// rendered pixels exactly, read upright straight from the picture where the driver can
// invert its read-back (Mesa's), else through a pass that stands them upright.
//
// Each of its passes draws a target per plane (four samples a fragment where the plane's
// width allows); planes() tells the read-back where the planes lie, in the order the file
// has them.
//
// Made and used on the render thread with the context current; the GL objects go with it.
class FrameConverter
{
public:
    // picture and pictureFramebuffer: the final target (8-bit RGBA of resolution, bottom
    // row first) and its framebuffer. Throws std::runtime_error when OpenGL cannot make a
    // target or build a pass.
    FrameConverter(ExportFormat::PixelFormat format, Resolution resolution, GLuint picture, GLuint pictureFramebuffer);
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Draws the planes of the picture as it is now. Touches no other state a drawer
    // keeps: the viewport, program, draw framebuffer and texture it uses are as before.
    void convert();
    // Where ReadbackRing reads the frame after convert(): ExportFormat::frameBytes of it.
    const std::vector<ReadbackRing::Plane> &planes() const { return _planes; }

private:
    struct Pass
    {
        std::vector<GlTexture> textures;
        GlObject framebuffer;
        FragmentProgram program;
        int width = 0;
        int height = 0;
    };

    // A framebuffer of targets of width x height, one per format and plane the program
    // draws (gl_FragData[i] into attachment i), and the program, which draws across
    // samples of a row into each fragment.
    GLuint _addPass(const char *body, int across, const std::vector<GLint> &formats, int width, int height);

    ExportFormat::PixelFormat _format;
    Resolution _resolution;
    GLuint _picture;
    std::vector<Pass> _passes;
    std::vector<ReadbackRing::Plane> _planes;
};
