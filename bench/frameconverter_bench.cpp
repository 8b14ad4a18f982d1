// The export's conversion pass, format by format, against the read-back the export made
// before the frames left the GPU converted (the final picture read as bottom-up BGR): the
// milliseconds a frame of each, drawn, read through the ring and taken, at 1280x720 and
// 1920x1080, with no display (EGL surfaceless, Mesa's software renderer without a GPU).
//
// Usage: frameconverter_bench [frames]   (default 120)

#include "render/offscreencontext.h"
#include "video/frameconverter.h"
#include "video/readbackring.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using PixelFormat = ExportFormat::PixelFormat;

GLuint noiseTexture(int width, int height)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    std::mt19937 random(1);
    for (std::uint8_t &byte : rgba)
        byte = std::uint8_t(random());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Milliseconds a frame: frames drawn by draw, each read by the ring and taken two frames later.
template <typename Draw>
double perFrame(int frames, const std::vector<ReadbackRing::Plane> &planes, Draw draw)
{
    ReadbackRing ring(3, planes);
    std::vector<std::uint8_t> destination(ring.frameBytes());
    const auto begin = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        draw();
        ring.read(frame);
        if (frame >= 2)
            ring.take(frame - 2, destination.data());
    }
    for (int frame = std::max(0, frames - 2); frame < frames; ++frame)
        ring.take(frame, destination.data());
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    try {
        const OffscreenContext context;
        std::printf("frameconverter_bench: ms a frame, drawn, read back and taken, %d frames\n", frames);
        std::printf("  %-10s %-22s %8s\n", "size", "what", "ms");
        for (const auto &[width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            const GLuint picture = noiseTexture(width, height);
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
            const double before = perFrame(frames, {{framebuffer, width, height, GL_BGR, GL_UNSIGNED_BYTE}}, [] {});
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            std::printf("  %-10s %-22s %8.3f\n", size.c_str(), "bottom-up bgr24 (before)", before);
            for (const PixelFormat format : {PixelFormat::Yuv420p, PixelFormat::Yuv444p10le, PixelFormat::Bgr0,
                                             PixelFormat::Rgb24}) {
                FrameConverter converter(format, {width, height}, picture, framebuffer);
                const double converted = perFrame(frames, converter.planes(), [&] { converter.convert(); });
                std::printf("  %-10s %-22s %8.3f  (%.2f x before)\n", size.c_str(), ExportFormat::pixelFormatName(format),
                            converted, converted / before);
            }
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &picture);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "frameconverter_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
