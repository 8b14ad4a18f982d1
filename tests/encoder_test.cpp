#include "video/encoder.h"

#include "support/command.h"
#include "support/encoderframe.h"
#include "support/mediafile.h"
#include "support/smallfilesystem.h"
#include "support/tone.h"
#include "support/testenvironment.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>


namespace fs = std::filesystem;

namespace {

constexpr int Width = 64;
constexpr int Height = 36;
constexpr int Block = 8;

// The frame pattern, upright in RGB: a red block in the top-left corner and, along the
// bottom edge, the frame number in binary, one black or white block per bit, lowest bit
// left. The encoder gets it in its own pixel format.
std::vector<std::uint8_t> picture(int number)
{
    std::vector<std::uint8_t> rgb(std::size_t(Width) * Height * 3);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t red = 128, green = 128, blue = 128;
            if (y < Block && x < Block) {
                red = 255, green = 0, blue = 0;
            } else if (y >= Height - Block) {
                const bool bit = (number >> (x / Block)) & 1;
                red = green = blue = bit ? 255 : 0;
            }
            std::uint8_t *pixel = rgb.data() + (std::size_t(y) * Width + x) * 3;
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
        }
    }
    return rgb;
}

using Output = Command::Output;

Output run(std::vector<std::string> words)
{
    return Command::run(std::move(words));
}

void encode(Encoder &encoder, int frames)
{
    for (int number = 0; number < frames; ++number) {
        EncoderFrame::write(encoder.pixelFormat(), Width, Height, picture(number), encoder.acquire());
        encoder.submit();
    }
    encoder.finish();
}

// True when pid is neither running nor waiting to be reaped: the encoder has collected it.
bool reaped(pid_t pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

fs::path writeScript(const fs::path &file, const std::string &body)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

class EncoderTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const fs::path media = TestEnvironment::scratch() / "encoder-media";
        twoSeconds = Tone::make(media / "two seconds.mp3", 2.0);
        tenthSecond = Tone::make(media / "tenth second.mp3", 0.1);
    }

    void SetUp() override
    {
        const auto *test = testing::UnitTest::GetInstance()->current_test_info();
        folder = TestEnvironment::scratch() / "encoder" / test->test_suite_name() / test->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    Encoder::Settings settings(const std::string &output, const fs::path &music = tenthSecond) const
    {
        return {Width, Height, 60, music, output};
    }

    static inline fs::path twoSeconds;
    static inline fs::path tenthSecond;
    fs::path folder;
};

TEST_F(EncoderTest, WritesEveryFrameUprightInOrderWithTheMusic)
{
    const fs::path video = folder / "video.mp4";
    Encoder first(settings(video.string(), twoSeconds));
    // The writer thread must keep working for whoever owns the encoder now.
    Encoder encoder(std::move(first));
    ASSERT_EQ(encoder.pixelFormat(), ExportFormat::PixelFormat::Yuv420p);
    ASSERT_EQ(encoder.frameBytes(), std::size_t(Width * Height * 3 / 2));
    encode(encoder, 120);
    EXPECT_TRUE(reaped(encoder.processId()));

    const MediaFile::Streams streams = MediaFile::probe(video);
    ASSERT_EQ(streams.count, 2);
    const QJsonObject &picture = streams.video;
    const QJsonObject &sound = streams.audio;
    EXPECT_EQ(picture["codec_type"], "video");
    EXPECT_EQ(picture["codec_name"], "h264");
    EXPECT_EQ(picture["width"].toInt(), Width);
    EXPECT_EQ(picture["height"].toInt(), Height);
    EXPECT_EQ(streams.frames(), 120);
    EXPECT_EQ(sound["codec_type"], "audio");
    EXPECT_EQ(sound["codec_name"], "mp3");
    EXPECT_NEAR(sound["duration"].toString().toDouble(), 2.0, 0.1);
    EXPECT_NEAR(sound["bit_rate"].toString().toDouble(), 320000, 16000);
    // x264 writes its settings into the stream.
    std::ifstream file(video, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(bytes.find("crf=18.0"), std::string::npos);

    const std::vector<std::string> pictures = MediaFile::rgbFrames(video, Width, Height);
    ASSERT_EQ(pictures.size(), 120u);
    for (int number = 0; number < 120; ++number) {
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(pictures[number].data());
        const auto pixel = [rgb](int x, int y, int channel) { return int(rgb[(y * Width + x) * 3 + channel]); };
        const int middle = Block / 2;
        const bool redTopLeft =
            pixel(middle, middle, 0) > 200 && pixel(middle, middle, 1) < 60 && pixel(middle, middle, 2) < 60;
        const bool greyTopRight = std::abs(pixel(Width - middle, middle, 0) - 128) < 30;
        int shown = 0;
        for (int bit = 0; bit < Width / Block; ++bit)
            shown |= (pixel(bit * Block + middle, Height - middle, 1) > 128 ? 1 : 0) << bit;
        // The first wrong frame tells enough.
        ASSERT_TRUE(redTopLeft && greyTopRight) << "frame " << number << ": the marker is not in the top-left corner";
        ASSERT_EQ(shown, number) << "frame " << number << " shows frame " << shown;
    }
}

// Loudness (root mean square of the mono mix, full scale 1) of each tenth of a second of the file's audio.
std::vector<double> loudnessPerTenth(const fs::path &file)
{
    const Output decoded = run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-ac", "1", "-ar",
                                "10000", "-f", "s16le", "pipe:"});
    EXPECT_EQ(decoded.exitCode, 0);
    const auto *samples = reinterpret_cast<const std::int16_t *>(decoded.text.data());
    const std::size_t count = decoded.text.size() / 2;
    std::vector<double> tenths;
    for (std::size_t start = 0; start + 1000 <= count; start += 1000) {
        double sum = 0;
        for (std::size_t i = start; i < start + 1000; ++i)
            sum += double(samples[i]) * samples[i];
        tenths.push_back(std::sqrt(sum / 1000) / 32768);
    }
    return tenths;
}

// The music of a span of frames: from 1.0 s for 0.5 s of a music that is silent for its
// first second and a tone after, so the file must hold a tone all through and no silence.
TEST_F(EncoderTest, SpanCarriesThatSpanOfTheMusic)
{
    const fs::path music = folder / "silence then tone.mp3";
    Tone::makeFrom(music, "aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=44100:d=2", {"-ac", "2"});
    const fs::path video = folder / "span.mp4";
    Encoder::Settings span = settings(video.string(), music);
    span.musicStart = 1.0;
    span.musicLength = 0.5;
    Encoder encoder(span);
    encode(encoder, 30);

    const MediaFile::Streams streams = MediaFile::probe(video);
    ASSERT_EQ(streams.count, 2);
    // Within one MP3 frame (1152 samples) of the span.
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), 0.5, 1152.0 / 44100);
    const std::vector<double> loudness = loudnessPerTenth(video);
    ASSERT_GE(loudness.size(), 4u);
    // The first and last tenths may hold the encoder's ramps; the middle is all tone.
    for (std::size_t tenth = 1; tenth + 1 < loudness.size(); ++tenth)
        EXPECT_GT(loudness[tenth], 0.1) << "tenth " << tenth;

    // From the start, the same length is the silence.
    span.musicStart = 0.0;
    Encoder silent(span);
    encode(silent, 30);
    for (const double level : loudnessPerTenth(video))
        EXPECT_LT(level, 0.01);
}

// Fewer frames than the export meant to write (it ended early) get the music of those
// frames alone, from the span's start: the span's music, or the silence standing for it.
TEST_F(EncoderTest, ShorterExportCarriesTheMusicOfItsOwnFrames)
{
    const fs::path music = folder / "silence then tone.mp3";
    Tone::makeFrom(music, "aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=44100:d=2", {"-ac", "2"});
    struct Case
    {
        const char *output;
        bool silent;
    };
    for (const Case &test : {Case{"short.mp4", false}, Case{"short.mkv", false}, Case{"silent.webm", true}}) {
        SCOPED_TRACE(test.output);
        const fs::path video = folder / test.output;
        Encoder::Settings shorter = settings(video.string(), test.silent ? fs::path() : music);
        shorter.silence = 2.0;
        shorter.musicStart = 1.0;
        shorter.musicLength = 1.0;
        shorter.frames = 60;
        Encoder encoder(shorter);
        encode(encoder, 12);
        EXPECT_EQ(MediaFile::probe(video).frames(), 12);
        EXPECT_NEAR(MediaFile::streamEnd(video, "v"), 0.2, 1.0 / 60);
        EXPECT_NEAR(MediaFile::streamEnd(video, "a"), 0.2, 1.0 / 60);
        // The tone of the span's start, not the silence before it; or silence.
        if (test.silent) {
            EXPECT_EQ(MediaFile::loudestSample(video), 0);
        } else {
            EXPECT_GT(MediaFile::loudestSample(video), 8000);
        }
    }
}

TEST_F(EncoderTest, RefusesASpanOutsideTheMusic)
{
    for (const auto &[start, length] : {std::pair<double, std::optional<double>>{-0.5, std::nullopt},
                                        {0.0, 0.0}, {1.0, -1.0}}) {
        Encoder::Settings span = settings((folder / "out.mp4").string());
        span.musicStart = start;
        span.musicLength = length;
        EXPECT_THROW(Encoder encoder(span), std::runtime_error) << start;
    }
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
}

// A guard that works in a folder for one test and returns to where it was.
class WorkingFolder
{
public:
    explicit WorkingFolder(const fs::path &folder) : _previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(_previous); }

private:
    fs::path _previous;
};

struct HostileName
{
    const char *name;
    const char *file;
};

class EncoderOutputTest : public EncoderTest, public testing::WithParamInterface<HostileName>
{
};

// Each name is a relative path, as ffmpeg would read its own command line: a shell would
// run the commands, ffmpeg would take "-..." as an option and "pipe:1..." as its standard output.
TEST_P(EncoderOutputTest, WritesExactlyThereAndReplacesTheFile)
{
    const std::string name = GetParam().file;
    const WorkingFolder inside(folder);
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    std::ofstream(name) << "an older file";

    Encoder encoder(settings(name));
    encode(encoder, 6);

    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), folder).string());
    EXPECT_EQ(files, std::set<std::string>{name});
    const MediaFile::Streams streams = MediaFile::probe(folder / name);
    ASSERT_EQ(streams.count, 2);
    EXPECT_EQ(streams.frames(), 6);
}

INSTANTIATE_TEST_SUITE_P(HostileNames, EncoderOutputTest,
                         testing::Values(HostileName{"SpacesAndQuotes", "with spaces 'single' \"double\".mp4"},
                                         HostileName{"CommandSubstitution", "$(touch x).mp4"},
                                         HostileName{"Backquotes", "`touch x`.mp4"},
                                         HostileName{"Semicolons", "a;touch x;b.mp4"},
                                         HostileName{"Unicode", "ünïcødé ✓ 日本.mp4"},
                                         HostileName{"NamedLikeAnOption", "-y.mp4"},
                                         HostileName{"LeadingDashAndSpace", "-leading dash.mp4"},
                                         HostileName{"PipeProtocol", "pipe:1.mp4"},
                                         HostileName{"PipeProtocolInAFolder", "in a folder/pipe:x.mp4"},
                                         HostileName{"FileProtocol", "file:x.mp4"}),
                         [](const testing::TestParamInfo<HostileName> &info) { return std::string(info.param.name); });

struct Failure
{
    const char *name;
    // Returns the program to start and the output path; may set up the test's folder.
    std::function<std::pair<std::string, std::string>(const fs::path &folder)> prepare;
    const char *message;
    // Whether the program may be started at all; a refused output must be caught before.
    bool starts = true;
};

// A fake ffmpeg placed first on the search path, so the encoder's default program finds it.
std::pair<std::string, std::string> fakeOnPath(const fs::path &folder, const std::string &body)
{
    writeScript(folder / "bin" / "ffmpeg", body);
    const std::string path = std::getenv("PATH");
    setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    return {"ffmpeg", (folder / "out.mp4").string()};
}

// A program that leaves a trace when it runs; used where the encoder must not start it.
std::string tracer(const fs::path &folder)
{
    return writeScript(folder / "bin" / "tracer", "touch '" + (folder / "started").string() + "'").string();
}

const Failure Failures[] = {
    {"ExitsAtOnce", [](const fs::path &f) { return fakeOnPath(f, "exit 1"); }, "ffmpeg exited with status 1"},
    {"ReadsAFewFramesAndFails", [](const fs::path &f) { return fakeOnPath(f, "head -c 20000 >/dev/null; exit 3"); },
     "ffmpeg exited with status 3"},
    {"ReadsAFewFramesAndIsKilled",
     [](const fs::path &f) { return fakeOnPath(f, "head -c 20000 >/dev/null; kill -KILL $$"); },
     "ffmpeg was killed by signal 9"},
    {"ReadsAFewFramesAndExitsZero", [](const fs::path &f) { return fakeOnPath(f, "head -c 20000 >/dev/null; exit 0"); },
     "ffmpeg stopped reading its input (broken pipe)"},
    {"NameOfNoFormat", [](const fs::path &f) { return std::pair{tracer(f), (f / "out.nosuchformat").string()}; },
     "the name chooses no format: it must end in .mp4, .mov, .mkv or .webm, or numbered PNG images", false},
    {"PngWithoutAFrameNumber", [](const fs::path &f) { return std::pair{tracer(f), (f / "still.png").string()}; },
     "the name chooses no format", false},
    // ffmpeg fails on its own: its last error line is the cause.
    {"FfmpegSaysWhyOnStandardError",
     [](const fs::path &f) {
         return fakeOnPath(f, "head -c 20000 >/dev/null; echo 'frame=  1 fps=0.0' >&2; "
                              "printf '[mp4 @ 0x1] av_interleaved_write_frame(): Permission denied\\n' >&2; "
                              "printf 'size=  1kB time=00:00:00.01\\rConversion failed!\\n' >&2; exit 1");
     },
     "ffmpeg exited with status 1: [mp4 @ 0x1] av_interleaved_write_frame(): Permission denied"},
    {"ProgramMissing",
     [](const fs::path &f) {
         return std::pair<std::string, std::string>{"morvelin-no-such-ffmpeg", (f / "out.mp4").string()};
     },
     "cannot start \"morvelin-no-such-ffmpeg\": No such file or directory", false},
    {"FolderMissing", [](const fs::path &f) { return std::pair{tracer(f), (f / "missing" / "out.mp4").string()}; },
     "missing\" does not exist", false},
    {"FolderIsAFile",
     [](const fs::path &f) {
         std::ofstream(f / "plain") << "a file";
         return std::pair{tracer(f), (f / "plain" / "out.mp4").string()};
     },
     "plain\" is not a folder", false},
    {"FolderNotWritable", [](const fs::path &f) { return std::pair{tracer(f), std::string("/proc/out.mp4")}; },
     "cannot write in the folder \"/proc\"", false},
};

class EncoderFailureTest : public EncoderTest, public testing::WithParamInterface<Failure>
{
protected:
    void SetUp() override
    {
        EncoderTest::SetUp();
        _path = std::getenv("PATH");
    }
    void TearDown() override { setenv("PATH", _path.c_str(), 1); }

private:
    std::string _path;
};

TEST_P(EncoderFailureTest, EndsWithTheCauseAndNoChildLeft)
{
    const auto [program, output] = GetParam().prepare(folder);
    std::optional<Encoder> encoder;
    pid_t child = -1;
    std::string message;
    try {
        encoder.emplace(settings(output), program);
        child = encoder->processId();
        // Far more than the pipe holds, so a reader that stops shows as a broken pipe.
        encode(*encoder, 600);
    } catch (const std::runtime_error &error) {
        message = error.what();
    }
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    EXPECT_NE(message.find(output), std::string::npos) << message;
    if (GetParam().starts) {
        EXPECT_TRUE(child > 0 && reaped(child)) << "the child " << child << " was left behind";
    } else {
        EXPECT_FALSE(fs::exists(folder / "started")) << "the program ran";
    }
    // Asking again tells the same failure.
    if (encoder) {
        EXPECT_THROW(encoder->finish(), std::runtime_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, EncoderFailureTest, testing::ValuesIn(Failures),
                         [](const testing::TestParamInfo<Failure> &info) { return info.param.name; });

// Destroyed while its writer waits on a child that has stopped reading: the child is
// killed and reaped, and the destructor returns long before the child would end by itself.
TEST_F(EncoderTest, DestructorKillsAChildThatDoesNotRead)
{
    const fs::path reading = folder / "reading";
    ASSERT_EQ(::mkfifo(reading.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path program = writeScript(folder / "bin" / "ffmpeg", "head -c 1000 >/dev/null; echo reading > '" +
                                                                         reading.string() + "'; exec sleep 120");
    Encoder::Settings large = settings((folder / "out.mp4").string());
    large.width = 320;
    large.height = 240; // one frame is more than the pipe holds
    const auto start = std::chrono::steady_clock::now();
    pid_t child;
    {
        Encoder encoder(large, program.string());
        child = encoder.processId();
        for (std::size_t frame = 0; frame < Encoder::BufferCount; ++frame) {
            std::memset(encoder.acquire(), 0, encoder.frameBytes());
            encoder.submit();
        }
        // Once the child has read, the writer is inside the first frame, which the pipe cannot hold.
        std::string line;
        std::getline(std::ifstream(reading), line);
        ASSERT_EQ(line, "reading");
    }
    EXPECT_TRUE(reaped(child));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

struct FullDisk
{
    const char *name;
    const char *output; // in a small filesystem of the test's folder
    const char *earlier; // a file there before, which the export replaces when whole
};

class EncoderFullDiskTest : public EncoderTest, public testing::WithParamInterface<FullDisk>
{
};

// Every format's failure on a full disk says so in ffmpeg's words, also where ffmpeg
// itself exits with 0 after a file it could not finish, and leaves the file that was
// there as it was, with no temporary beside it.
TEST_P(EncoderFullDiskTest, SaysNoSpaceLeftOnDeviceAndLeavesTheFileThatWasThere)
{
    const FullDisk &disk = GetParam();
    const SmallFilesystem small(folder / "small", "1m");
    if (!small.mounted())
        GTEST_SKIP() << "this machine refuses to mount a tmpfs";
    const fs::path earlier = folder / "small" / disk.earlier;
    fs::create_directories(earlier.parent_path());
    std::ofstream(earlier) << "an older file";
    small.leaveFree(16384);
    std::string message;
    pid_t child = -1;
    try {
        Encoder encoder(settings((folder / "small" / disk.output).string(), twoSeconds));
        child = encoder.processId();
        encode(encoder, 120);
    } catch (const std::runtime_error &error) {
        message = error.what();
    }
    EXPECT_NE(message.find("Cannot export the video to"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_TRUE(child > 0 && reaped(child));
    std::ifstream in(earlier);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "an older file");
    fs::remove(folder / "small" / "filler");
    std::set<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(folder / "small"))
        left.insert(fs::relative(entry.path(), folder / "small").string());
    std::set<std::string> expected = {disk.earlier};
    if (fs::path(disk.earlier).has_parent_path())
        expected.insert(fs::path(disk.earlier).parent_path().string());
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncoderFullDiskTest,
    testing::Values(FullDisk{"Mp4", "full.mp4", "full.mp4"},
                    FullDisk{"Mov", "full.mov", "full.mov"},
                    FullDisk{"Mkv", "full.mkv", "full.mkv"},
                    FullDisk{"WebM", "full.webm", "full.webm"},
                    FullDisk{"PngSequence", "frames/%05d.png", "frames/00003.png"}),
    [](const testing::TestParamInfo<FullDisk> &info) { return std::string(info.param.name); });

// The MP4's arguments: the frames arrive as the codec takes them, tagged, and go through
// no filter but the one that joins them with the music; --quality changes only the CRF.
TEST_F(EncoderTest, Mp4ArgumentsConvertNothing)
{
    Encoder::Settings mp4{1920, 1080, 60, "/music/track.mp3", "out/video.mp4"};
    const std::vector<std::string> expected = {
        "-hide_banner",
        "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "pc",
        "-f", "rawvideo", "-pix_fmt", "yuv420p", "-r", "60", "-s", "1920x1080", "-i", "pipe:",
        "-i", "file:/music/track.mp3",
        "-filter_complex", "[0:v][1:a]concat=n=1:v=1:a=1[video][audio]",
        "-map", "[video]", "-map", "[audio]", "-vcodec", "libx264", "-profile:v", "high",
        "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "pc",
        "-acodec", "mp3", "-crf", "18", "-b:a", "320k", "-movflags", "+faststart", "-y", "file:out/video.mp4"};
    EXPECT_EQ(Encoder::arguments(mp4), expected);
    mp4.quality = 23;
    std::vector<std::string> chosen = expected;
    *std::find(chosen.begin(), chosen.end(), "18") = "23";
    EXPECT_EQ(Encoder::arguments(mp4), chosen);
    mp4.quality = 52;
    EXPECT_THROW(Encoder::arguments(mp4), std::runtime_error);
}

struct PictureInput
{
    const char *name;
    const char *output;
    const char *pixelFormat;
    const char *range; // the frames' tagged range; none for RGB
};

class EncoderInputTest : public EncoderTest, public testing::WithParamInterface<PictureInput>
{
};

// Each format's frames go to ffmpeg in the pixel format its codec takes, tagged with their
// colours, and ffmpeg, told so, puts no scaler and no other conversion in its graph: its
// own verbose log of a real run shows none.
TEST_P(EncoderInputTest, FfmpegTakesTheFramesAsTheyComeAndConvertsNothing)
{
    const PictureInput &input = GetParam();
    fs::create_directories(folder / "frames");
    Encoder::Settings given = settings((folder / input.output).string(), tenthSecond);
    std::vector<std::string> words = Encoder::arguments(given);
    const auto pipe = std::find(words.begin(), words.end(), "pipe:");
    ASSERT_NE(pipe, words.end());
    const std::vector<std::string> before(words.begin(), pipe);
    const auto option = [&before](const std::string &name) {
        const auto at = std::find(before.begin(), before.end(), name);
        return at == before.end() || at + 1 == before.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(option("-pix_fmt"), input.pixelFormat);
    EXPECT_EQ(option("-color_range"), input.range);
    EXPECT_EQ(option("-colorspace"), std::string(input.range).empty() ? "" : "bt709");
    for (const std::string &word : words)
        for (const char *conversion : {"vflip", "scale", "format=", "setparams"})
            EXPECT_EQ(word.find(conversion), std::string::npos) << word;

    // Six frames in the format, through ffmpeg with its log at the verbose level.
    const fs::path raw = folder / "frames.raw";
    {
        std::vector<std::uint8_t> frame(ExportFormat::frameBytes(ExportFormat::fromOutput(input.output)->pixelFormat(),
                                                                 Width, Height));
        std::ofstream file(raw, std::ios::binary);
        for (int number = 0; number < 6; ++number) {
            EncoderFrame::write(ExportFormat::fromOutput(input.output)->pixelFormat(), Width, Height, picture(number),
                                frame.data());
            file.write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size()));
        }
    }
    words.insert(words.begin(), {"ffmpeg", "-nostdin"});
    const fs::path log = folder / "ffmpeg.log";
    const std::vector<std::string> environment = {"PATH=" + std::string(std::getenv("PATH")),
                                                  "FFREPORT=file=" + log.string() + ":level=40"};
    const pid_t child = Command::start(words, {.input = raw, .quiet = true}, &environment);
    ASSERT_EQ(Command::wait(child), 0);
    std::ifstream file(log);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(text.find("pixfmt:" + std::string(input.pixelFormat)), std::string::npos) << "the frames' input";
    EXPECT_EQ(text.find("auto_scale"), std::string::npos) << text;
    EXPECT_EQ(text.find("swscaler"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Formats, EncoderInputTest,
                         testing::Values(PictureInput{"Mp4", "out.mp4", "yuv420p", "pc"},
                                         PictureInput{"WebM", "out.webm", "yuv420p", "pc"},
                                         PictureInput{"Mov", "out.mov", "yuv444p10le", "tv"},
                                         PictureInput{"Mkv", "out.mkv", "bgr0", ""},
                                         PictureInput{"PngSequence", "frames/%05d.png", "rgb24", ""}),
                         [](const testing::TestParamInfo<PictureInput> &info) { return std::string(info.param.name); });

// Without music, ffmpeg's silence stands for it: of the span, or of the whole length for an
// image sequence, joined through the same filters and written in the same codec.
TEST_F(EncoderTest, SilenceTakesThePlaceOfTheMusic)
{
    Encoder::Settings silent{1920, 1080, 60, {}, "out/video.mp4"};
    silent.silence = 2.5;
    // The six words of the sound's input, after the frames'.
    const auto sound = [](const Encoder::Settings &given) {
        const std::vector<std::string> words = Encoder::arguments(given);
        const auto pipe = std::find(words.begin(), words.end(), "pipe:");
        return std::vector<std::string>(pipe + 1, pipe + 7);
    };
    const auto silence = [](const std::string &seconds) {
        return std::vector<std::string>{"-f", "lavfi", "-t", seconds, "-i",
                                        "anullsrc=channel_layout=stereo:sample_rate=44100"};
    };
    EXPECT_EQ(sound(silent), silence("2.5"));
    Encoder::Settings music = silent;
    music.music = "/music/track.mp3";
    const std::vector<std::string> withMusic = Encoder::arguments(music);
    const std::vector<std::string> withSilence = Encoder::arguments(silent);
    const auto after = [](const std::vector<std::string> &words, int skipped) {
        return std::vector<std::string>(std::find(words.begin(), words.end(), "pipe:") + 1 + skipped, words.end());
    };
    EXPECT_EQ(after(withSilence, 6), after(withMusic, 2)) << "the outputs are the music's";
    silent.musicStart = 1.0;
    silent.musicLength = 0.5;
    EXPECT_EQ(sound(silent), silence("0.5"));
    silent.output = "out/%05d.png";
    EXPECT_EQ(sound(silent), silence("2.5"));

    // For real: two streams, the sound silent and as long as asked.
    const fs::path video = folder / "silent.mp4";
    Encoder::Settings real = settings(video.string(), {});
    real.silence = 0.5;
    Encoder encoder(real);
    encode(encoder, 30);
    const MediaFile::Streams streams = MediaFile::probe(video);
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.frames(), 30);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), 0.5, 0.06);
    EXPECT_EQ(MediaFile::loudestSample(video), 0);

    // No music and no length is a caller's mistake, refused before ffmpeg starts.
    EXPECT_THROW(Encoder(settings((folder / "none.mp4").string(), {})), std::runtime_error);
}

// A sequence's images are numbered from the first frame, and its music is whole whatever
// the span, so that ranges fill one sequence that lines up with one music file.
TEST_F(EncoderTest, SequenceNumbersItsImagesFromTheFirstFrameBesideTheWholeMusic)
{
    fs::create_directories(folder / "frames");
    Encoder::Settings range = settings((folder / "frames" / "%05d.png").string(), twoSeconds);
    range.firstFrame = 30;
    range.musicStart = 0.5;
    range.musicLength = 0.1;
    Encoder encoder(range);
    encode(encoder, 6);
    std::set<std::string> files;
    for (const auto &entry : fs::directory_iterator(folder / "frames"))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"00030.png", "00031.png", "00032.png", "00033.png", "00034.png",
                                            "00035.png", "music.wav"}));
    EXPECT_NEAR(MediaFile::probe(folder / "frames" / "music.wav").audio["duration"].toString().toDouble(), 2.0, 0.01);
    // Frame 33 of the pattern, upright, exactly.
    const std::vector<std::string> image = MediaFile::rgbFrames(folder / "frames" / "00033.png", Width, Height);
    ASSERT_EQ(image.size(), 1u);
    const std::vector<std::uint8_t> rgb = picture(3);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), image[0].begin(), image[0].end(),
                           [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

TEST_F(EncoderTest, RefusesAnOddSize)
{
    for (const auto &[width, height] : {std::pair{63, 36}, std::pair{64, 35}, std::pair{1, 1}}) {
        Encoder::Settings odd = settings((folder / "out.mp4").string());
        odd.width = width;
        odd.height = height;
        try {
            Encoder encoder(odd, tracer(folder));
            ADD_FAILURE() << width << "x" << height << " was accepted";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(std::to_string(width) + "x" + std::to_string(height)),
                      std::string::npos)
                << error.what();
        }
    }
    EXPECT_FALSE(fs::exists(folder / "started")) << "the program ran";
}

} // namespace
