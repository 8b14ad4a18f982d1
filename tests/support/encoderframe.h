#pragma once

#include "video/exportformat.h"

#include <cstdint>
#include <vector>

// A picture written as the encoder takes it, for tests and benchmarks that feed the
// Encoder themselves: an upright 8-bit RGB picture (rows from the top, 3 bytes a pixel)
// in the pixel format of an output (ExportFormat::PixelFormat). The YUV is BT.709 at the
// format's range with each colour sample the average of its 2x2 pixels: exact for
// pictures of flat blocks on even pixels, which is what such tests draw.
namespace EncoderFrame {

void write(ExportFormat::PixelFormat format, int width, int height, const std::vector<std::uint8_t> &rgb,
           std::uint8_t *frame);

} // namespace EncoderFrame
