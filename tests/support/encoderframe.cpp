/*
 * Converts a tightly packed RGB picture into the byte layout of the chosen pixel format, in a
 * buffer the caller has already made large enough. The two RGB formats only move bytes. The two
 * YUV formats first turn each pixel into fractions of luma and colour difference, then scale,
 * round and clamp these to 8-bit or 10-bit codes. Planes follow one another with no padding
 * between rows.
 */
#include "support/encoderframe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace EncoderFrame {

namespace {

struct Yuv
{
    // y runs from 0 to 1, pb and pr from -0.5 to 0.5: pure blue has y = 0.0722 and pb = 0.9278 /
    // 1.8556 = 0.5.
    double y, pb, pr;
};

Yuv yuv(const std::uint8_t *pixel)
{
    const double r = pixel[0] / 255.0, g = pixel[1] / 255.0, b = pixel[2] / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {y, (b - y) / 1.8556, (r - y) / 1.5748};
}

std::uint8_t level8(double value)
{
    // Full-strength blue reaches 128 + 255 * 0.5 = 255.5, which can round to 256; unclamped, the
    // byte would wrap to 0.
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

void put16(std::uint8_t *at, double value)
{
    const auto word = std::uint16_t(std::clamp(std::lround(value), 0L, 1023L));
    // Low byte first whatever the host's byte order: 940 (0x3AC) is stored as AC 03.
    at[0] = std::uint8_t(word & 0xff);
    at[1] = std::uint8_t(word >> 8);
}

} // namespace

void write(ExportFormat::PixelFormat format, int width, int height, const std::vector<std::uint8_t> &rgb,
           std::uint8_t *frame)
{
    using PixelFormat = ExportFormat::PixelFormat;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const auto at = [&](int x, int y) { return rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3; };
    switch (format) {
    case PixelFormat::Rgb24:
        std::memcpy(frame, rgb.data(), pixels * 3);
        return;
    case PixelFormat::Bgr0:
        for (std::size_t i = 0; i < pixels; ++i) {
            frame[i * 4] = rgb[i * 3 + 2];
            frame[i * 4 + 1] = rgb[i * 3 + 1];
            frame[i * 4 + 2] = rgb[i * 3];
            frame[i * 4 + 3] = 0;
        }
        return;
    case PixelFormat::Yuv444p10le:
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Yuv c = yuv(at(x, y));
                const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                // Black becomes 64 and white 940; the colour codes lie within 448 of 512, so from
                // 64 to 960.
                put16(frame + 2 * i, 64 + 876 * c.y);
                put16(frame + 2 * (pixels + i), 512 + 896 * c.pb);
                put16(frame + 2 * (2 * pixels + i), 512 + 896 * c.pr);
            }
        return;
    case PixelFormat::Yuv420p: {
        const int half = width / 2;
        std::uint8_t *u = frame + pixels;
        // Width and height must be even, so that a colour plane is exactly a quarter of the
        // luma's: at 4x2, u starts at byte 8 and v at byte 10.
        std::uint8_t *v = u + pixels / 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[std::size_t(y) * std::size_t(width) + std::size_t(x)] = level8(255 * yuv(at(x, y)).y);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < half; ++x) {
                double pb = 0, pr = 0;
                for (const auto &[dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    const Yuv c = yuv(at(2 * x + dx, 2 * y + dy));
                    pb += c.pb / 4;
                    pr += c.pr / 4;
                }
                u[std::size_t(y) * std::size_t(half) + std::size_t(x)] = level8(128 + 255 * pb);
                v[std::size_t(y) * std::size_t(half) + std::size_t(x)] = level8(128 + 255 * pr);
            }
        return;
    }
    }
}

} // namespace EncoderFrame
