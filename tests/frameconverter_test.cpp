// The export's conversion on the GPU against ffmpeg's own conversion of the same RGB
// pictures, as the export had ffmpeg do it before: each pixel format within one level of
// it, or exactly.

#include "video/frameconverter.h"

#include "render/offscreencontext.h"
#include "support/command.h"
#include "support/testenvironment.h"
#include "video/encoder.h"
#include "video/readbackring.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<long> allocations{0};

} // namespace

// Every allocation of this program is counted, so that a test can tell that a path made none.
void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

namespace fs = std::filesystem;
using PixelFormat = ExportFormat::PixelFormat;

// Half the width and half the height are odd: the passes draw one sample a fragment. A
// width of a multiple of 8 has them draw four (Wide).
constexpr int Width = 38;
constexpr int Height = 22;
constexpr int WideWidth = 48;

// A picture that puts every conversion to the test: noise, the sharpest edges there are,
// in every pixel, and a band of saturated primaries and extremes, whose colour differences
// reach the ends of their range. RGBA rows bottom first, as OpenGL holds them.
std::vector<std::uint8_t> testPicture(int width = Width)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * Height * 4);
    std::mt19937 random(20270103);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 255 : std::uint8_t(random());
    const std::uint8_t band[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                    {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[(std::size_t(y) * width + std::size_t(x)) * 4 + std::size_t(c)] = band[(x / 4) % 8][c];
    return rgba;
}

// A context, with Mesa's inverted read-back or without it, as other drivers are, and the
// picture as a final target: a texture and its framebuffer.
class Picture
{
public:
    Picture(const std::vector<std::uint8_t> &rgba, bool invertedReads, int width = Width) : width(width)
    {
        if (!invertedReads)
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_MESA_pack_invert", 1);
        _context = std::make_unique<OffscreenContext>();
        unsetenv("MESA_EXTENSION_OVERRIDE");
        EXPECT_EQ(epoxy_has_gl_extension("GL_MESA_pack_invert"), invertedReads);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~Picture()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }

    int width;
    GLuint texture = 0;
    GLuint framebuffer = 0;

private:
    std::unique_ptr<OffscreenContext> _context;
};

// What the converter hands the encoder for picture: drawn, read through a ring, taken.
std::vector<std::uint8_t> converted(PixelFormat format, const Picture &picture)
{
    FrameConverter converter(format, {picture.width, Height}, picture.texture, picture.framebuffer);
    ReadbackRing ring(1, converter.planes());
    std::vector<std::uint8_t> bytes(ExportFormat::frameBytes(format, picture.width, Height));
    EXPECT_EQ(ring.frameBytes(), bytes.size());
    converter.convert();
    ring.read(0);
    ring.take(0, bytes.data());
    return bytes;
}

// ffmpeg's conversion of the same picture with the filters the export gave it before the
// frames left the GPU converted: bottom-up BGR stood upright and scaled into the format.
std::vector<std::uint8_t> byFfmpeg(const std::vector<std::uint8_t> &rgba, int width, const std::string &filters)
{
    const fs::path folder = TestEnvironment::scratch() / "frameconverter";
    fs::create_directories(folder);
    std::string bgr;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        bgr += {char(rgba[i + 2]), char(rgba[i + 1]), char(rgba[i])};
    std::ofstream(folder / "picture.bgr", std::ios::binary) << bgr;
    const fs::path result = folder / "converted.raw";
    const int output = ::open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(output, 0);
    Command::check({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                    std::to_string(width) + "x" + std::to_string(Height), "-i", "pipe:", "-vf", "vflip," + filters,
                    "-f", "rawvideo", "pipe:"},
                   {.input = folder / "picture.bgr", .output = output});
    ::close(output);
    std::ifstream file(result, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

struct Conversion
{
    const char *name;
    PixelFormat format;
    const char *filters;
    int tolerance; // levels of the format's samples
    int width = Width;
    bool invertedReads = true;
};

class FrameConverterTest : public testing::TestWithParam<Conversion>
{
};

TEST_P(FrameConverterTest, MatchesFfmpegsOwnConversionOfTheSamePicture)
{
    const Conversion &conversion = GetParam();
    const std::vector<std::uint8_t> rgba = testPicture(conversion.width);
    const Picture picture(rgba, conversion.invertedReads, conversion.width);
    const std::vector<std::uint8_t> ours = converted(conversion.format, picture);
    const std::vector<std::uint8_t> theirs = byFfmpeg(rgba, conversion.width, conversion.filters);
    ASSERT_EQ(ours.size(), theirs.size());

    // 10-bit samples are little-endian words; the rest single bytes. The first sample off
    // by more than the tolerance is named by its plane and place.
    const bool words = conversion.format == PixelFormat::Yuv444p10le;
    const std::size_t count = words ? ours.size() / 2 : ours.size();
    const auto sample = [words](const std::vector<std::uint8_t> &bytes, std::size_t i) {
        return words ? int(bytes[2 * i]) | int(bytes[2 * i + 1]) << 8 : int(bytes[i]);
    };
    int largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int difference = std::abs(sample(ours, i) - sample(theirs, i));
        largest = std::max(largest, difference);
        ASSERT_LE(difference, conversion.tolerance)
            << "sample " << i << " of " << count << ": " << sample(ours, i) << " against ffmpeg's " << sample(theirs, i);
    }
    if (conversion.tolerance == 0) {
        EXPECT_EQ(largest, 0);
    }
}

const char *const Yuv420Filters = "scale=out_color_matrix=bt709:out_range=full:flags=accurate_rnd,format=yuv420p";
const char *const Yuv444Filters = "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd,format=yuv444p10le";

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameConverterTest,
    testing::Values(Conversion{"Yuv420p", PixelFormat::Yuv420p, Yuv420Filters, 1},
                    Conversion{"Yuv420pFourAFragment", PixelFormat::Yuv420p, Yuv420Filters, 1, WideWidth},
                    Conversion{"Yuv444p10le", PixelFormat::Yuv444p10le, Yuv444Filters, 1},
                    Conversion{"Yuv444p10leFourAFragment", PixelFormat::Yuv444p10le, Yuv444Filters, 1, WideWidth},
                    Conversion{"Rgb24", PixelFormat::Rgb24, "format=rgb24", 0},
                    Conversion{"Rgb24WithoutInvertedReads", PixelFormat::Rgb24, "format=rgb24", 0, Width, false}),
    [](const testing::TestParamInfo<Conversion> &info) { return std::string(info.param.name); });

// bgr0 is the pixels exactly, upright; its fourth byte is unused.
TEST(FrameConverterBgr0, IsThePixelsUpright)
{
    for (const bool invertedReads : {true, false}) {
        SCOPED_TRACE(invertedReads ? "read upright" : "stood upright by a pass");
        const std::vector<std::uint8_t> rgba = testPicture();
        const Picture picture(rgba, invertedReads);
        const std::vector<std::uint8_t> ours = converted(PixelFormat::Bgr0, picture);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::uint8_t *pixel = &ours[(std::size_t(y) * Width + std::size_t(x)) * 4];
                const std::uint8_t *drawn = &rgba[(std::size_t(Height - 1 - y) * Width + std::size_t(x)) * 4];
                ASSERT_TRUE(pixel[0] == drawn[2] && pixel[1] == drawn[1] && pixel[2] == drawn[0]) << x << "," << y;
            }
    }
}

// The passes leave the viewport, program, draw framebuffer, active unit and the texture
// of unit 0 as they found them.
TEST(FrameConverterState, LeavesTheStateItFound)
{
    const Picture picture(testPicture(), true);
    FrameConverter converter(PixelFormat::Yuv420p, {Width, Height}, picture.texture, picture.framebuffer);
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture.framebuffer);
    const GLuint program = glCreateProgram();
    glUseProgram(0);
    glViewport(1, 2, 30, 20);
    glActiveTexture(GL_TEXTURE3);

    converter.convert();

    GLint viewport[4];
    GLint value = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 30, 20}));
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(GLuint(value), picture.framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE3);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteProgram(program);
    glDeleteTextures(1, &other);
}

// The path every frame takes from the final picture to ffmpeg's pipe allocates nothing:
// the conversion, the read-back through the ring, and the encoder's buffers.
TEST(FrameConverterFrames, EachFrameAllocatesNothing)
{
    const fs::path folder = TestEnvironment::scratch() / "frameconverter-frames";
    fs::create_directories(folder);
    const fs::path sink = folder / "sink";
    // Takes the frames as ffmpeg would and writes the file it is named last.
    std::ofstream(sink) << "#!/bin/sh\nfor last; do :; done\ncat >/dev/null\n: >\"${last#file:}\"\n";
    fs::permissions(sink, fs::perms::owner_all);
    const Picture picture(testPicture(), true);
    Encoder::Settings settings{Width, Height, 60, {}, (folder / "out.mp4").string()};
    settings.silence = 1.0;
    Encoder encoder(settings, sink.string());
    FrameConverter converter(encoder.pixelFormat(), {Width, Height}, picture.texture, picture.framebuffer);
    ReadbackRing ring(3, converter.planes());
    const auto frame = [&](int number) {
        converter.convert();
        ring.read(number);
        if (number >= 2) {
            ring.take(number - 2, encoder.acquire());
            encoder.submit();
        }
    };
    for (int number = 0; number < 3; ++number)
        frame(number);
    const long before = allocations.load();
    for (int number = 3; number < 60; ++number)
        frame(number);
    EXPECT_EQ(allocations.load() - before, 0);
    encoder.finish();
}

} // namespace
