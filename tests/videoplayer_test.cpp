#include "video/videoplayer.h"
#include "render/frametiming.h"
#include "common/numbertext.h"

#include "common/resourcedirectory.h"
#include "support/command.h"
#include "support/mediafile.h"
#include "support/smallfilesystem.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"

#include <QTest>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>


namespace fs = std::filesystem;

namespace {

constexpr int Width = 64;
constexpr int Height = 36;
constexpr int Block = 8;

// The picture tells the frame's inputs, in rows of 8-pixel blocks counted from the top:
// row 0 a red marker in the top-left corner (grey elsewhere); row 1 iFrame in binary,
// lowest bit left, white for 1; row 2 iTime × 60 rounded, the same way; row 3 starts
// with a block that is white when iTime × 60 is that whole number to within 1/100.
const char *const ProbeShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform int iFrame;
void main() {
    if (iPass != 2) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    int column = int(gl_FragCoord.x) / 8;
    int row = int(iResolution.y - gl_FragCoord.y) / 8;
    float ticks = iTime * 60.0;
    int whole = int(floor(ticks + 0.5));
    vec3 colour = vec3(0.5);
    if (row == 0 && column == 0)
        colour = vec3(1.0, 0.0, 0.0);
    else if (row == 1)
        colour = vec3(float((iFrame >> column) & 1));
    else if (row == 2)
        colour = vec3(float((whole >> column) & 1));
    else if (row == 3 && column == 0)
        colour = vec3(abs(ticks - float(whole)) < 0.01 ? 1.0 : 0.0);
    gl_FragColor = vec4(colour, 1.0);
})";

using Output = Command::Output;

Output run(std::vector<std::string> words)
{
    return Command::run(std::move(words));
}

// No child of the test program exists, running or waiting to be reaped.
bool noChildLeft()
{
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Standard output, the descriptor itself (so the render thread's writes and a child's are
// caught too), sent to a file that can be read while the export runs.
class StdoutCapture
{
public:
    explicit StdoutCapture(const fs::path &file) : _file(file)
    {
        std::cout.flush();
        std::fflush(stdout);
        _saved = ::dup(STDOUT_FILENO);
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(target, STDOUT_FILENO);
        ::close(target);
    }
    ~StdoutCapture() { finish(); }

    std::string text() const
    {
        std::ifstream stream(_file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), {}};
    }

    std::string finish()
    {
        if (_saved >= 0) {
            std::cout.flush();
            std::fflush(stdout);
            ::dup2(_saved, STDOUT_FILENO);
            ::close(_saved);
            _saved = -1;
        }
        return text();
    }

private:
    fs::path _file;
    int _saved = -1;
};

void savePng(const fs::path &file, int width, int height)
{
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 90, 160, 30, 255));
    IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
}

struct Export
{
    int loaded = 0;
    int stopped = 0;
    QStringList failures;
    bool failedBeforeStopped = true;
    std::string printed;
    double duration = 0.0;
    std::vector<std::pair<int, int>> progress; // frameWritten's (written, total), in order
};

// Checks that the video holds exactly the frames first, first + 1, ..., first + count - 1 of
// the probe shader, each upright, drawn with its own number as iFrame and at its time n/60.
void expectProbeFrames(const fs::path &video, int first, int count)
{
    const Output decoded = run({"ffmpeg", "-v", "error", "-i", video.string(), "-fps_mode", "passthrough", "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "pipe:"});
    ASSERT_EQ(decoded.exitCode, 0);
    const std::size_t pictureBytes = std::size_t(Width) * Height * 3;
    ASSERT_EQ(decoded.text.size(), count * pictureBytes);
    for (int index = 0; index < count; ++index) {
        const int n = first + index;
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(decoded.text.data()) + index * pictureBytes;
        // The middle of block (column, row), counted from the top-left.
        const auto pixel = [rgb](int column, int row, int channel) {
            const int x = column * Block + Block / 2;
            const int y = std::min(row * Block + Block / 2, Height - 2);
            return int(rgb[(y * Width + x) * 3 + channel]);
        };
        const auto isGrey = [&](int column, int row) {
            return std::abs(pixel(column, row, 0) - 128) < 30 && std::abs(pixel(column, row, 2) - 128) < 30;
        };
        const auto number = [&](int row) {
            int value = 0;
            for (int bit = 0; bit < Width / Block; ++bit)
                value |= (pixel(bit, row, 1) > 128 ? 1 : 0) << bit;
            return value;
        };
        const bool upright = pixel(0, 0, 0) > 200 && pixel(0, 0, 1) < 60 && pixel(0, 0, 2) < 60 &&
                             isGrey(Width / Block - 1, 0) && isGrey(0, Height / Block);
        // The first wrong frame tells enough.
        ASSERT_TRUE(upright) << "frame " << n << ": the marker is not in the top-left corner";
        ASSERT_EQ(number(1), n) << "frame " << n << " was drawn with iFrame " << number(1);
        ASSERT_EQ(number(2), n) << "frame " << n << " was drawn at " << number(2) << "/60 s";
        ASSERT_GT(pixel(0, 3, 1), 128) << "frame " << n << ": iTime is not n/60";
    }
}

class VideoPlayerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        folder = TestEnvironment::scratch() / "videoplayer" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder / "resources" / "textures");
        fs::create_directories(folder / "out");
        fs::copy_file(fs::path(MORVELIN_SOURCE_RESOURCES) / "pallisto.ico", folder / "resources" / "pallisto.ico");
        savePng(folder / "resources" / "textures" / "credits.png", 37, 19);
        savePng(folder / "resources" / "textures" / "outline.png", 5, 3);
        writeShader(ProbeShader);
        ResourceDirectory::setPath(folder / "resources");
    }

    void writeShader(const std::string &text)
    {
        std::ofstream(folder / "resources" / "graphics.frag", std::ios::trunc) << text;
    }

    // The music, a tone of exactly seconds, made once per length for the whole program.
    void useTone(double seconds)
    {
        const fs::path tone = TestEnvironment::scratch() / "videoplayer-tones" / (std::to_string(seconds) + ".mp3");
        if (!fs::exists(tone))
            Tone::make(tone, seconds);
        fs::copy_file(tone, folder / "resources" / "track.mp3", fs::copy_options::overwrite_existing);
    }

    // Runs an export to its end on the render thread; duringExport runs on this thread
    // after start(), while the export goes on.
    Export exportTo(const fs::path &output, const std::function<void(StdoutCapture &)> &duringExport = {},
                    const std::function<void(VideoPlayer &)> &configure = {})
    {
        Export result;
        VideoPlayer player;
        player.setResolution({Width, Height});
        if (configure)
            configure(player);
        player.setTrack(std::make_unique<Track>(player.production(), false));
        player.setOutput(QString::fromStdString(output.string()));
        result.duration = player.track()->duration();
        // The receivers live on this thread: the render thread's signals arrive queued, as in the program.
        QObject::connect(&player, &Renderer::loaded, &player, [&] { ++result.loaded; });
        QObject::connect(&player, &Renderer::stopped, &player, [&] { ++result.stopped; });
        QObject::connect(&player, &VideoPlayer::frameWritten, &player, [&](int written, int total) {
            result.progress.emplace_back(written, total);
        });
        QObject::connect(&player, &Renderer::failed, &player, [&](const QString &message) {
            result.failures << message;
            result.failedBeforeStopped = result.failedBeforeStopped && result.stopped == 0;
        });
        {
            StdoutCapture capture(folder / "stdout.txt");
            player.start();
            if (duringExport)
                duringExport(capture);
            EXPECT_TRUE(QTest::qWaitFor([&] { return result.stopped > 0; }, 300000)) << "the export did not end";
            player.join();
            result.printed = capture.finish();
        }
        // A second stopped would come with the events still queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(result.stopped, 1);
        EXPECT_FALSE(player.is_alive());
        return result;
    }

    fs::path folder;
};

struct Length
{
    double seconds;
    int frames;
};

// The music's length, and whether the export shows a preview window.
using LengthCase = std::tuple<Length, bool>;

class VideoPlayerLengthTest : public VideoPlayerTest, public testing::WithParamInterface<LengthCase>
{
};

// Every frame is there once, in order, with the time of its number, upright; the
// progress lines and signals say the same; the file holds one H.264 stream of the chosen
// size and the music. With a preview window or with no window at all.
TEST_P(VideoPlayerLengthTest, WritesEveryFrameWithItsTimeUprightAndTheMusic)
{
    const auto [length, preview] = GetParam();
    const auto [seconds, frames] = length;
    useTone(seconds);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, {}, [preview](VideoPlayer &player) { player.setPreview(preview); });
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    EXPECT_EQ(result.loaded, 1);
    EXPECT_TRUE(noChildLeft());
    // The music is read for its length only; the frames cover it.
    EXPECT_NEAR(result.duration, seconds, 1e-9);
    EXPECT_EQ(frames, int(std::ceil(result.duration * 60)));
    EXPECT_EQ(FrameTiming().frameCount(result.duration), frames);

    const std::vector<std::string> printed = lines(result.printed);
    ASSERT_EQ(printed.size(), std::size_t(frames)) << result.printed;
    const std::string durationText = " " + shortestDecimal(result.duration);
    for (int n = 0; n < frames; ++n)
        EXPECT_EQ(printed[n], shortestDecimal(n / 60.0) + durationText) << "line " << n;
    EXPECT_EQ(result.printed.back(), '\n');
    ASSERT_EQ(result.progress.size(), std::size_t(frames));
    for (int n = 0; n < frames; ++n)
        EXPECT_EQ(result.progress[n], std::make_pair(n + 1, frames));

    const MediaFile::Streams streams = MediaFile::probe(video);
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.video["codec_name"], "h264");
    EXPECT_EQ(streams.video["width"].toInt(), Width);
    EXPECT_EQ(streams.video["height"].toInt(), Height);
    EXPECT_EQ(streams.frames(), frames);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
    // The audio ends with the music, give or take an MP3 frame and the last picture's 1/60 s.
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), seconds, 0.05);
    expectProbeFrames(video, 0, frames);
}

INSTANTIATE_TEST_SUITE_P(Tracks, VideoPlayerLengthTest,
                         testing::Combine(testing::Values(Length{2.0, 120}, Length{1.99, 120}, Length{0.02, 2}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<LengthCase> &info) {
                             const Length length = std::get<0>(info.param);
                             return "Frames" + std::to_string(length.frames) + "For" +
                                    std::to_string(int(std::lround(length.seconds * 100))) + "Hundredths" +
                                    (std::get<1>(info.param) ? "Previewed" : "Offscreen");
                         });

struct Range
{
    const char *name;
    int first;
    std::optional<int> end;
    int frames; // of the 2 s tone's 120
};

class VideoPlayerRangeTest : public VideoPlayerTest, public testing::WithParamInterface<Range>
{
};

// A range holds its own frames, each drawn at its own number and time as in a whole
// export, and the music of the same span.
TEST_P(VideoPlayerRangeTest, WritesTheFramesOfTheRangeWithTheirOwnTimesAndTheirMusic)
{
    const Range &range = GetParam();
    useTone(2.0);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, {}, [&](VideoPlayer &player) {
        player.setPreview(false);
        player.setFrames(range.first, range.end);
    });
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    const std::vector<std::string> printed = lines(result.printed);
    ASSERT_EQ(printed.size(), std::size_t(range.frames)) << result.printed;
    EXPECT_EQ(printed.front(), shortestDecimal(range.first / 60.0) + " 2.0");
    ASSERT_FALSE(result.progress.empty());
    EXPECT_EQ(result.progress.back(), std::make_pair(range.frames, range.frames));

    const MediaFile::Streams streams = MediaFile::probe(video);
    EXPECT_EQ(streams.frames(), range.frames);
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), range.frames / 60.0, 0.05);
    expectProbeFrames(video, range.first, range.frames);
}

INSTANTIATE_TEST_SUITE_P(Ranges, VideoPlayerRangeTest,
                         testing::Values(Range{"FirstHalf", 0, 60, 60}, Range{"Middle", 30, 60, 30},
                                         Range{"EndPastTheLastFrame", 100, 5000, 20},
                                         Range{"NoEnd", 119, std::nullopt, 1}),
                         [](const testing::TestParamInfo<Range> &info) { return info.param.name; });

// A range that starts at or after the music's end holds no frame: a failure, and no file.
TEST_F(VideoPlayerTest, RangePastTheEndFails)
{
    useTone(0.5);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, {}, [](VideoPlayer &player) {
        player.setPreview(false);
        player.setFrames(30, 40);
    });
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].contains("hold none of the music's 30 frames")) << result.failures[0].toStdString();
    EXPECT_FALSE(fs::exists(video));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(VideoPlayerTest, ProgressLinesAreExact)
{
    useTone(2.0);
    const Export result = exportTo(folder / "out" / "video.mp4");
    const std::vector<std::string> printed = lines(result.printed);
    ASSERT_EQ(printed.size(), 120u);
    EXPECT_EQ(printed[0], "0.0 2.0");
    EXPECT_EQ(printed[1], "0.016666666666666666 2.0");
    EXPECT_EQ(printed[2], "0.03333333333333333 2.0");
    EXPECT_EQ(printed[60], "1.0 2.0");
    EXPECT_EQ(printed[119], "1.9833333333333334 2.0");
}

TEST_F(VideoPlayerTest, ReplacesAnExistingFile)
{
    useTone(0.1);
    const fs::path video = folder / "out" / "video.mp4";
    std::ofstream(video) << "an older file, not a video";
    const Export result = exportTo(video);
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    EXPECT_EQ(MediaFile::probe(video).frames(), 6);
}

// A music file cut short (an interrupted download) gives the frames of the music its
// frames hold: a 4 s tone cut in half, about 2 s.
TEST_F(VideoPlayerTest, MusicCutShortExportsTheFramesItHolds)
{
    const fs::path whole = TestEnvironment::scratch() / "videoplayer-tones" / "cut-whole.mp3";
    if (!fs::exists(whole))
        Tone::make(whole, 4.0);
    std::ifstream stream(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
    std::ofstream(folder / "resources" / "track.mp3", std::ios::binary | std::ios::trunc)
        << bytes.substr(0, bytes.size() / 2);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video);
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    EXPECT_NEAR(result.duration, 2.0, 0.1);
    const int frames = MediaFile::probe(video).frames();
    EXPECT_EQ(frames, int(std::ceil(result.duration * 60)));
    EXPECT_NEAR(frames, 120, 6);
    EXPECT_EQ(lines(result.printed).size(), std::size_t(frames));
}

struct Ending
{
    const char *name;
    SDL_Event event;
};

SDL_Event keyDown(SDL_Keycode key, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event quitEvent()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

class VideoPlayerEndingTest : public VideoPlayerTest, public testing::WithParamInterface<Ending>
{
};

// Ended by the user: the frame of the pass that saw the key is still written, the file is
// valid and shorter, and the run is no failure.
TEST_P(VideoPlayerEndingTest, EndsAfterTheCurrentFrameWithAValidFile)
{
    useTone(60.0);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, [this](StdoutCapture &capture) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lines(capture.text()).empty(); }, 120000));
        SDL_Event event = GetParam().event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    });
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    EXPECT_TRUE(noChildLeft());

    const std::vector<std::string> printed = lines(result.printed);
    ASSERT_FALSE(printed.empty());
    EXPECT_LT(printed.size(), 3600u);
    for (std::size_t n = 0; n < printed.size(); ++n)
        ASSERT_EQ(printed[n], shortestDecimal(double(n) / 60) + " 60.0") << "line " << n;
    const MediaFile::Streams streams = MediaFile::probe(video);
    EXPECT_EQ(streams.frames(), int(printed.size()));
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
}

INSTANTIATE_TEST_SUITE_P(Keys, VideoPlayerEndingTest,
                         testing::Values(Ending{"Escape", keyDown(SDLK_ESCAPE, KMOD_NONE)},
                                         Ending{"CtrlQ", keyDown(SDLK_q, KMOD_RCTRL)},
                                         Ending{"AltF4", keyDown(SDLK_F4, KMOD_LALT)},
                                         Ending{"WindowClosed", quitEvent()}),
                         [](const testing::TestParamInfo<Ending> &info) { return info.param.name; });

struct Failure
{
    const char *name;
    const char *shader;
    const char *output; // relative to the test's folder
    std::vector<std::string> message;
    bool loads;
};

class VideoPlayerFailureTest : public VideoPlayerTest, public testing::WithParamInterface<Failure>
{
};

// A run that cannot go on says why through failed, before stopped, and leaves no encoder behind.
TEST_P(VideoPlayerFailureTest, FailsWithTheCauseAndNoEncoderLeft)
{
    const Failure &failure = GetParam();
    useTone(0.5);
    if (failure.shader)
        writeShader(failure.shader);
    const fs::path output = folder / failure.output;
    // A folder on a filesystem that is nearly full: ffmpeg finds no space for the file.
    std::optional<SmallFilesystem> small;
    if (output.stem() == "full") {
        small.emplace(output.parent_path(), "1m");
        if (!small->mounted())
            GTEST_SKIP() << "this machine refuses to mount a tmpfs";
        small->leaveFree(0);
    }
    const Export result = exportTo(output);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failedBeforeStopped);
    EXPECT_EQ(result.loaded, failure.loads ? 1 : 0);
    for (const std::string &part : failure.message)
        EXPECT_TRUE(result.failures[0].contains(QString::fromStdString(part))) << result.failures[0].toStdString();
    EXPECT_TRUE(noChildLeft());
    if (!failure.loads) {
        EXPECT_FALSE(fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, VideoPlayerFailureTest,
    testing::Values(
        Failure{"FolderMissing", nullptr, "no such folder/video.mp4", {"no such folder", "does not exist"}, false},
        Failure{"FolderIsAFile", nullptr, "resources/graphics.frag/video.mp4", {"is not a folder"}, false},
        Failure{"ShaderFails", "#version 130\nvoid main() { gl_FragColor = vec4(notDeclared); }\n", "out/video.mp4",
                {"graphics.frag"}, false},
        Failure{"IncludeMissing", "#version 130\n#include \"lib/none.glsl\"\nvoid main() {}\n", "out/video.mp4",
                {"graphics.frag: the shader did not build", "graphics.frag:2: the include \"lib/none.glsl\" names no file"},
                false},
        Failure{"NameOfNoFormat", nullptr, "out/video.nosuchformat", {"the name chooses no format"}, false},
        Failure{"DiskFull", nullptr, "out/full.mp4", {"ffmpeg exited with status 1", "No space left on device"}, true}),
    [](const testing::TestParamInfo<Failure> &info) { return info.param.name; });

// A shader written for Shadertoy, as it would be pasted from there (with a file of ours
// included), exports mainImage's picture, opaque: the music's spectrum from iChannel0 in
// red, iResolution.z in green and iTimeDelta, the frame's step, in blue.
TEST_F(VideoPlayerTest, ShadertoyShaderExportsMainImagesPicture)
{
    constexpr int Bin = 10;   // the 440 Hz tone's
    useTone(0.25);
    fs::create_directories(folder / "resources" / "lib");
    std::ofstream(folder / "resources" / "lib" / "step.glsl") << "float step60() { return iTimeDelta * 30.0; }\n";
    writeShader(R"(#include "lib/step.glsl"
void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(texelFetch(iChannel0, ivec2(10, 0), 0).r, iResolution.z * 0.5, step60(), 0.0);
})");
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video);
    ASSERT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();

    const Output decoded = run({"ffmpeg", "-v", "error", "-i", video.string(), "-fps_mode", "passthrough", "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "pipe:"});
    ASSERT_EQ(decoded.exitCode, 0);
    const std::size_t pictureBytes = std::size_t(Width) * Height * 3;
    ASSERT_EQ(decoded.text.size(), 15 * pictureBytes);
    const MusicSamples samples(folder / "resources" / "track.mp3");
    Spectrum expected;
    double loudest = 0.0;
    for (int frame = 0; frame < 15; ++frame) {
        SCOPED_TRACE(frame);
        expected.compute(samples, frame / 60.0);
        loudest = std::max(loudest, double(expected.at(Bin, 0)));
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(decoded.text.data()) + frame * pictureBytes;
        const std::uint8_t *middle = rgb + ((Height / 2) * Width + Width / 2) * 3;
        EXPECT_NEAR(middle[0], expected.at(Bin, 0) * 255.0, 6.0);
        EXPECT_NEAR(middle[1], 128, 6);
        EXPECT_NEAR(middle[2], 128, 6);
    }
    // The tone is heard: the red is the spectrum's, not a black channel's.
    EXPECT_GT(loudest, 0.3);
}

// Larger than any implementation renders: said before anything is written.
TEST_F(VideoPlayerTest, SizeBeyondTheImplementationsLimitFails)
{
    useTone(0.5);
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, {}, [](VideoPlayer &player) {
        player.setPreview(false);
        player.setResolution({1 << 20, 64});
    });
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].contains("the size 1048576x64 is larger than this OpenGL implementation can render"))
        << result.failures[0].toStdString();
    EXPECT_EQ(result.loaded, 0);
    EXPECT_FALSE(fs::exists(video));
    EXPECT_TRUE(noChildLeft());
}

// The icon belongs to windows: an export with no window does without it.
TEST_F(VideoPlayerTest, ExportWithNoWindowNeedsNoIcon)
{
    useTone(0.1);
    fs::remove(folder / "resources" / "pallisto.ico");
    const fs::path video = folder / "out" / "video.mp4";
    const Export result = exportTo(video, {}, [](VideoPlayer &player) { player.setPreview(false); });
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("\n").toStdString();
    EXPECT_EQ(MediaFile::probe(video).frames(), 6);
}

TEST(VideoPlayerPreview, FitsTheExportIntoASmallWindowKeepingItsShape)
{
    const std::pair<Renderer::Resolution, Renderer::Resolution> cases[] = {
        {{3840, 2160}, {640, 360}}, {{1920, 1080}, {640, 360}}, {{1280, 1024}, {450, 360}},
        {{640, 360}, {640, 360}},   {{64, 36}, {64, 36}},       {{4000, 100}, {640, 16}},
        {{100, 4000}, {9, 360}},
    };
    for (const auto &[resolution, preview] : cases)
        EXPECT_EQ(VideoPlayer::previewSize(resolution), preview) << resolution.first << "x" << resolution.second;
}

TEST(VideoPlayerSettings, Defaults)
{
    const fs::path folder = TestEnvironment::scratch() / "videoplayer-settings";
    fs::create_directories(folder);
    fs::copy_file(fs::path(MORVELIN_SOURCE_RESOURCES) / "pallisto.ico", folder / "pallisto.ico",
                  fs::copy_options::overwrite_existing);
    ResourceDirectory::setPath(folder);
    VideoPlayer player;
    EXPECT_EQ(player.framerate(), 60);
    EXPECT_EQ(player.output(), "morvelin.mp4");
}

} // namespace
