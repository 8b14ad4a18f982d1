#include "support/command.h"
#include "support/mediafile.h"
#include "support/programrun.h"
#include "support/tone.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The picture tells its inputs and its size: red is the frame number, green the column
// band and blue the row band (counted from the top) of an 8 × 8 grid over iResolution. A
// picture drawn at another size, cut off or upside down shows other bands.
const char *const BandShader = R"(#version 130
uniform vec2 iResolution;
uniform int iFrame;
uniform int iPass;
void main() {
    vec2 band = floor(vec2(gl_FragCoord.x, iResolution.y - gl_FragCoord.y) / iResolution * 8.0);
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, band / 7.0, 1.0);
})";

// A flat colour of the time alone, moving by some 30 steps of red and 13 of green a
// frame: a range's frames show theirs only when drawn at their own times.
const char *const TimeShader = R"(#version 130
uniform float iTime;
void main() {
    gl_FragColor = vec4(fract(iTime * 7.3), fract(iTime * 3.1), 0.5, 1.0);
})";

// The frame number in steps far larger than the encoder's error: red its low 4 bits,
// green the next 4, 17 levels apart.
const char *const NumberShader = R"(#version 130
uniform int iFrame;
void main() {
    gl_FragColor = vec4(float(iFrame % 16) * 17.0 / 255.0, float(iFrame / 16 % 16) * 17.0 / 255.0, 0.0, 1.0);
})";

// The shell block of the README's render-farm recipe, as it stands there.
std::string renderFarmRecipe()
{
    std::ifstream file(fs::path(MORVELIN_SOURCE_RESOURCES).parent_path() / "README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const std::size_t marker = readme.find("<!-- render farm recipe");
    const std::size_t begin = readme.find("```sh\n", marker);
    const std::size_t end = readme.find("```\n", begin + 6);
    if (marker == std::string::npos || begin == std::string::npos || end == std::string::npos)
        return {};
    return readme.substr(begin + 6, end - begin - 6);
}

// The mean difference of the colour channels of two pictures of the same size.
double meanDifference(const std::string &a, const std::string &b)
{
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i])));
    return sum / double(a.size());
}

// The encoder's conversion to YUV and back moves flat colours by a few steps at most.
constexpr int ConversionTolerance = 4;
// Two encodings of the same frame at different places of their files (another frame type,
// other neighbours) differ a little, on the mean of their channels; neighbouring frames
// of TimeShader differ by far more.
constexpr double EncodingTolerance = 1.5;

class ExportEndToEnd : public testing::Test
{
protected:
    void SetUp() override { program = std::make_unique<ProgramRun>(); }

    // The program with this shader and a tone of seconds as the music.
    void useProduction(const char *shader, double seconds)
    {
        program->writeShader(shader);
        Tone::make(program->resources() / "track.mp3", seconds);
    }

    // Runs the program with no display at all, to its end.
    void runHeadless(const QStringList &arguments, int timeoutMs = 300000)
    {
        QProcessEnvironment environment;
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        program->start(arguments, environment, {"DISPLAY", "WAYLAND_DISPLAY"});
        ASSERT_TRUE(program->waitForExit(timeoutMs)) << program->errors().toStdString();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    }

    QStringList progressLines() { return program->output().split('\n', Qt::SkipEmptyParts); }

    fs::path file(const std::string &name) const { return program->folder() / name; }

    std::unique_ptr<ProgramRun> program;
};

struct Usage
{
    const char *name;
    QStringList arguments;
    int status;
    const char *output; // a regular expression that standard output matches
    const char *error;  // one that standard error matches
};

class ExportUsageTest : public ExportEndToEnd, public testing::WithParamInterface<Usage>
{
};

// None of these needs a display; a usage error is one line naming the cause with a hint.
TEST_P(ExportUsageTest, AnswersWithTheStatusAndTheTexts)
{
    const Usage &usage = GetParam();
    runHeadless(usage.arguments, 30000);
    EXPECT_EQ(program->exitCode(), usage.status);
    EXPECT_TRUE(QRegularExpression(usage.output).match(program->output()).hasMatch()) << program->output().toStdString();
    EXPECT_TRUE(QRegularExpression(usage.error).match(program->errors()).hasMatch()) << program->errors().toStdString();
    EXPECT_FALSE(fs::exists(file("out.mp4")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ExportUsageTest,
    testing::Values(
        Usage{"Help", {"--help"}, 0, "^Usage: .*morvelin \\[options\\] \\[PRODUCTION\\]\n(.|\n)*--export <file>(.|\n)*--frames", "^$"},
        Usage{"Version", {"--version"}, 0, "^morvelin \\S+\n$", "^$"},
        Usage{"UnknownOption", {"--bogus"}, 2, "^$", "^morvelin: Unknown option 'bogus' \\(try \"morvelin --help\"\\)\n$"},
        Usage{"OddSize", {"--export", "out.mp4", "--size", "1921x1080"}, 2, "^$",
              "^morvelin: --size \"1921x1080\" must be even .*--help.*\n$"},
        Usage{"MalformedRange", {"--export", "out.mp4", "--frames", "10-20"}, 2, "^$",
              "^morvelin: --frames \"10-20\" is not FIRST:END.*--help.*\n$"},
        Usage{"EmptyRange", {"--export", "out.mp4", "--frames", "20:20"}, 2, "^$",
              "^morvelin: --frames \"20:20\" is empty.*--help.*\n$"},
        Usage{"NameOfNoFormat", {"--export", "out.avi"}, 2, "^$",
              "^morvelin: --export \"out.avi\" names no format: the name must end in \\.mp4, \\.mov, \\.mkv or "
              "\\.webm, or numbered PNG images such as frames/%05d\\.png \\(try.*\n$"},
        Usage{"QualityOutOfRange", {"--export", "out.mp4", "--quality", "60"}, 2, "^$",
              "^morvelin: --quality 60 is outside 0-51.*--help.*\n$"},
        Usage{"RangePastTheMusic", {"--export", "out.mp4", "--frames", "90000000:90000010"}, 2, "^$",
              "^morvelin: --frames 90000000:90000010 starts past the music's last frame.*--help.*\n$"}),
    [](const testing::TestParamInfo<Usage> &info) { return info.param.name; });

// With no display at all, an export of a size no screen here has: the frames hold the
// whole picture at that size, every frame, with the music.
TEST_F(ExportEndToEnd, ExportsAtUltraHdWithNoDisplay)
{
    useProduction(BandShader, 0.1);
    runHeadless({"--export", "out.mp4", "--size", "3840x2160"});
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_EQ(progressLines().size(), 6);

    const MediaFile::Streams streams = MediaFile::probe(file("out.mp4"));
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.video["width"].toInt(), 3840);
    EXPECT_EQ(streams.video["height"].toInt(), 2160);
    EXPECT_EQ(streams.frames(), 6);
    EXPECT_EQ(streams.audio["codec_name"], "mp3");

    const std::vector<std::string> pictures = MediaFile::rgbFrames(file("out.mp4"), 3840, 2160);
    ASSERT_EQ(pictures.size(), 6u);
    for (int n = 0; n < 6; ++n) {
        const auto *rgb = reinterpret_cast<const std::uint8_t *>(pictures[n].data());
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                // The middle of each band's cell, counted from the top-left.
                const int x = column * 480 + 240;
                const int y = row * 270 + 135;
                const std::uint8_t *pixel = rgb + (std::size_t(y) * 3840 + x) * 3;
                const int expected[3] = {n, int(std::lround(column * 255.0 / 7)), int(std::lround(row * 255.0 / 7))};
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(pixel[channel], expected[channel], ConversionTolerance)
                        << "frame " << n << ", cell " << column << "," << row << ", channel " << channel;
            }
        }
    }
}

// The installed production's frames on their way into ffmpeg, tapped, against what ffmpeg
// made of the same rendered pixels when the export handed it RGB to convert: the lossless
// formats are those pixels exactly (in the files too), the YUV formats within one level of
// ffmpeg's own conversion with the filters the export gave it then.
TEST_F(ExportEndToEnd, FramesLeaveTheGpuAsFfmpegConvertedThemBefore)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty());
    const fs::path tap = file("tap");
    fs::create_directories(tap);
    std::ofstream(tap / "ffmpeg") << "#!/bin/sh\ntee \"$MORVELIN_TAP\" | exec '" << ffmpeg.toStdString() << "' \"$@\"\n";
    fs::permissions(tap / "ffmpeg", fs::perms::owner_all);
    constexpr int Width = 320;
    constexpr int Height = 180;
    constexpr int Frames = 4;
    const auto exported = [&](const std::string &output) {
        QProcessEnvironment environment;
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        environment.insert("PATH", QString::fromStdString(tap.string()) + ":" + qEnvironmentVariable("PATH"));
        const fs::path tapped = file(output + ".tapped");
        environment.insert("MORVELIN_TAP", QString::fromStdString(tapped.string()));
        program->start({"--export", QString::fromStdString(output), "--size", "320x180", "--frames", "2100:2104"},
                       environment, {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_TRUE(program->waitForExit(300000)) << "the export of " << output << " did not end";
        EXPECT_EQ(program->exitCode(), 0) << program->errors().toStdString();
        std::ifstream stream(tapped, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(stream), {}};
    };
    const auto raw = [&](const std::vector<std::string> &words) {
        const fs::path result = file("converted.raw");
        std::vector<std::string> all = {"ffmpeg", "-v", "error"};
        all.insert(all.end(), words.begin(), words.end());
        all.insert(all.end(), {"-f", "rawvideo", "-y", result.string()});
        Command::check(all);
        std::ifstream stream(result, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(stream), {}};
    };

    const std::string pixels = exported("out.mkv");
    ASSERT_EQ(pixels.size(), std::size_t(Width) * Height * 4 * Frames);
    // bgr0's fourth byte is unused: the pixels are the other three.
    std::string bgr;
    std::string rgb;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        bgr += {pixels[i], pixels[i + 1], pixels[i + 2]};
        rgb += {pixels[i + 2], pixels[i + 1], pixels[i]};
    }
    EXPECT_TRUE(raw({"-i", file("out.mkv").string(), "-pix_fmt", "bgr24"}) == bgr) << "the MKV holds other pixels";
    fs::create_directories(file("frames"));
    EXPECT_TRUE(exported("frames/%05d.png") == rgb) << "the images were handed other pixels";
    EXPECT_TRUE(raw({"-start_number", "2100", "-i", file("frames/%05d.png").string(), "-pix_fmt", "rgb24"}) == rgb)
        << "the images hold other pixels";

    std::ofstream(file("pixels.bgr0"), std::ios::binary) << pixels;
    const std::vector<std::string> rendered = {"-f", "rawvideo", "-pix_fmt", "bgr0", "-s", "320x180", "-i",
                                               file("pixels.bgr0").string(), "-vf"};
    struct Converted
    {
        const char *output;
        const char *filters;
        bool words;
    };
    for (const Converted &format :
         {Converted{"out.mp4", "scale=out_color_matrix=bt709:out_range=full:flags=accurate_rnd,format=yuv420p", false},
          Converted{"out.webm", "scale=out_color_matrix=bt709:out_range=full:flags=accurate_rnd,format=yuv420p", false},
          Converted{"out.mov", "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd,format=yuv444p10le", true}}) {
        SCOPED_TRACE(format.output);
        const std::string ours = exported(format.output);
        std::vector<std::string> words = rendered;
        words.push_back(format.filters);
        const std::string before = raw(words);
        ASSERT_EQ(ours.size(), before.size());
        const std::size_t step = format.words ? 2 : 1;
        for (std::size_t i = 0; i < ours.size(); i += step) {
            const auto sample = [&](const std::string &bytes) {
                return int(std::uint8_t(bytes[i])) | (format.words ? int(std::uint8_t(bytes[i + 1])) << 8 : 0);
            };
            ASSERT_LE(std::abs(sample(ours) - sample(before)), 1) << "byte " << i << " of " << ours.size();
        }
    }
}

// Two ranges make the same frames as the whole export, each with the music of its span.
TEST_F(ExportEndToEnd, RangesHoldTheFramesOfTheWholeExport)
{
    useProduction(TimeShader, 1.25);
    const QStringList size = {"--size", "64x36"};
    runHeadless(QStringList{"--export", "whole.mp4"} + size);
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    const std::vector<std::string> whole = MediaFile::rgbFrames(file("whole.mp4"), 64, 36);
    ASSERT_EQ(whole.size(), 75u);

    struct Range
    {
        const char *frames;
        int first;
        int count;
    };
    for (const Range range : {Range{"0:30", 0, 30}, Range{"30:60", 30, 30}, Range{"60:100000", 60, 15}}) {
        SCOPED_TRACE(range.frames);
        const std::string name = "range-" + std::to_string(range.first) + ".mp4";
        program->output(); // what the earlier run printed is not this one's
        const int before = int(progressLines().size());
        runHeadless(QStringList{"--export", QString::fromStdString(name), "--frames", range.frames} + size);
        ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
        EXPECT_EQ(progressLines().size() - before, range.count);

        const MediaFile::Streams streams = MediaFile::probe(file(name));
        EXPECT_EQ(streams.frames(), range.count);
        EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), range.count / 60.0, 0.05);
        const std::vector<std::string> pictures = MediaFile::rgbFrames(file(name), 64, 36);
        ASSERT_EQ(pictures.size(), std::size_t(range.count));
        for (int i = 0; i < range.count; ++i) {
            const int n = range.first + i;
            ASSERT_LE(meanDifference(pictures[i], whole[n]), EncodingTolerance) << "frame " << n;
            if (n + 1 < int(whole.size())) {
                ASSERT_GT(meanDifference(pictures[i], whole[n + 1]), 4 * EncodingTolerance) << "frame " << n;
            }
        }
    }
}

// Two ranges, one after the other, fill one image sequence: each frame's image once, named
// by its number, drawn at its own time, and the whole music beside them.
TEST_F(ExportEndToEnd, RangesFillOneImageSequence)
{
    useProduction(NumberShader, 0.25);
    fs::create_directories(file("frames"));
    for (const char *range : {"0:7", "7:100000"}) {
        runHeadless({"--export", "frames/%05d.png", "--size", "64x36", "--frames", range});
        ASSERT_EQ(program->exitCode(), 0) << range << ": " << program->errors().toStdString();
    }
    std::set<std::string> files;
    for (const auto &entry : fs::directory_iterator(file("frames")))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected = {"music.wav"};
    for (int n = 0; n < 15; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", n);
        expected.insert(name);
        const std::vector<std::string> image = MediaFile::rgbFrames(file("frames") / name, 64, 36);
        ASSERT_EQ(image.size(), 1u) << name;
        const auto *middle = reinterpret_cast<const std::uint8_t *>(image[0].data()) + (18 * 64 + 32) * 3;
        EXPECT_EQ(middle[0], n % 16 * 17) << name;
        EXPECT_EQ(middle[1], n / 16 % 16 * 17) << name;
    }
    EXPECT_EQ(files, expected);
    EXPECT_NEAR(MediaFile::probe(file("frames") / "music.wav").audio["duration"].toString().toDouble(), 0.25, 0.01);
}

// A production with passes of its own exports them: a pass that adds one to its previous
// frame shows in each image the frames drawn since the export's load, and a pass that runs
// once, drawn at the load, stays in every image.
TEST_F(ExportEndToEnd, PassesOfTheProductionsOwnExportFrameByFrame)
{
    useProduction(NumberShader, 0.25);
    program->writeResource("passes.ini", "[seed]\nshader = seed.frag\nrun = once\nformat = rgba8\n"
                                         "[count]\nshader = count.frag\nformat = rgba8\nchannel0 = pass count\n"
                                         "[show]\nshader = show.frag\nchannel0 = pass count\nchannel1 = pass seed\n");
    program->writeResource("seed.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 0.5, 1.0); }\n");
    program->writeResource("count.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                         "    c = texture(iChannel0, p / iResolution.xy) + 17.0 / 255.0;\n}\n");
    program->writeResource("show.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                        "    vec2 uv = p / iResolution.xy;\n"
                                        "    c = vec4(texture(iChannel0, uv).r, 0.0, texture(iChannel1, uv).b, 1.0);\n}\n");
    fs::create_directories(file("frames"));
    runHeadless({"--export", "frames/%05d.png", "--size", "64x36", "--frames", "0:6"});
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    for (int n = 0; n < 6; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", n);
        const std::vector<std::string> image = MediaFile::rgbFrames(file("frames") / name, 64, 36);
        ASSERT_EQ(image.size(), 1u) << name;
        const auto *middle = reinterpret_cast<const std::uint8_t *>(image[0].data()) + (18 * 64 + 32) * 3;
        EXPECT_EQ(middle[0], (n + 1) * 17) << name;
        EXPECT_EQ(middle[2], 128) << name;
    }
}

// Frame n is the same picture whatever frame the export starts from: a pass that counts
// its own previous frames shows n + 1 at frame n from 0 and from --frames 60:62, the
// frames before 60 drawn first and said as such but not written. A production that
// declares the history its passes need has only that many drawn before.
TEST_F(ExportEndToEnd, FramesOfPassesWithHistoryDoNotDependOnTheFirst)
{
    struct Case
    {
        const char *history;
        const char *frames;
        int preRolled;
        int firstShown; // the count frame 60 shows
    };
    const Case cases[] = {
        {"", "0:62", 0, 61},
        {"", "60:62", 60, 61},
        {"history = 3\n", "60:62", 3, 4},
        {"history = 0\n", "60:62", 0, 1},
    };
    useProduction(NumberShader, 1.2);
    program->writeResource("count.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                         "    c = texture(iChannel0, p / iResolution.xy) + 1.0;\n}\n");
    program->writeResource("show.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                                        "    float n = texture(iChannel0, p / iResolution.xy).r;\n"
                                        "    c = vec4(mod(n, 256.0) / 255.0, floor(n / 256.0) / 255.0, 0.0, 1.0);\n}\n");
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.history) + test.frames);
        program->writeResource("passes.ini", std::string(test.history) +
                                                 "[count]\nshader = count.frag\nchannel0 = pass count\n"
                                                 "[show]\nshader = show.frag\nchannel0 = pass count\n");
        fs::remove_all(file("frames"));
        fs::create_directories(file("frames"));
        const qsizetype before = program->output().size();
        runHeadless({"--export", "frames/%05d.png", "--size", "64x36", "--frames", test.frames});
        ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
        const QString output = program->output().mid(before);
        EXPECT_EQ(output.count("pre-roll "), test.preRolled) << output.toStdString();
        if (test.preRolled > 0) {
            // Drawn in order, the last just before frame 60's line.
            EXPECT_TRUE(output.startsWith("pre-roll ")) << output.left(200).toStdString();
            EXPECT_TRUE(output.contains(QRegularExpression("\\npre-roll [0-9.]+ 1.2\\n1(\\.0)? 1.2\\n")))
                << output.toStdString();
        }
        for (int n = 60; n < 62; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%05d.png", n);
            const std::vector<std::string> image = MediaFile::rgbFrames(file("frames") / name, 64, 36);
            ASSERT_EQ(image.size(), 1u) << name;
            const auto *middle = reinterpret_cast<const std::uint8_t *>(image[0].data()) + (18 * 64 + 32) * 3;
            EXPECT_EQ(middle[0] + 256 * middle[1], test.firstShown + n - 60) << name;
        }
        EXPECT_EQ(fs::exists(file("frames") / "00059.png"), test.frames[0] == '0') << "a frame drawn before was written";
    }
}

struct Ending
{
    const char *name;
    int signal;
    bool group; // to the program's whole process group, as a terminal sends Ctrl+C
    // Without music, the length of a production that plays in silence: ffmpeg takes
    // longer than a signal's grace to close the shorter file of a long one.
    double silence = 0.0;
};

class ExportSignalTest : public ExportEndToEnd, public testing::WithParamInterface<Ending>
{
};

// A signal in the middle of an export ends it as Cancel does: the file holds every frame
// written so far, one per progress line, and the status tells the signal. Ctrl+C in a
// terminal reaches ffmpeg's process group too, unless ffmpeg has a group of its own.
TEST_P(ExportSignalTest, LeavesAReadableFileOfEveryFrameWritten)
{
    const Ending &ending = GetParam();
    if (ending.silence > 0.0) {
        program->writeShader(BandShader);
        program->removeResource("track.mp3");
        program->writeResource("production.ini", "length=" + std::to_string(int(ending.silence)) + "\n");
    } else {
        useProduction(BandShader, 60.0);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(program->folder().string()));
    // setsid makes the program the leader of a process group of its own, as a shell does
    // with a command in the foreground, and becomes it (same process).
    process.start("setsid", {QString::fromStdString(program->executable().string()), "--export", "out.mp4",
                             "--size", "320x180"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray output;
    for (int waited = 0; output.count('\n') < 10 && process.state() == QProcess::Running && waited < 1200; ++waited) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    ASSERT_GE(output.count('\n'), 10) << process.readAllStandardError().toStdString();
    const pid_t pid = pid_t(process.processId());
    ::kill(ending.group ? -pid : pid, ending.signal);
    ASSERT_TRUE(process.waitForFinished(120000));
    output += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + ending.signal) << process.readAllStandardError().toStdString();
    const int lines = int(output.count('\n'));
    EXPECT_LT(lines, 3600);
    EXPECT_EQ(MediaFile::probe(file("out.mp4")).frames(), lines);
    // The music stops with the last picture.
    EXPECT_NEAR(MediaFile::streamEnd(file("out.mp4"), "a"), MediaFile::streamEnd(file("out.mp4"), "v"), 1.0 / 60);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExportSignalTest,
                         testing::Values(Ending{"Terminate", SIGTERM, false},
                                         Ending{"CtrlCInATerminal", SIGINT, true},
                                         Ending{"TerminateInALongSilence", SIGTERM, false, 1200.0}),
                         [](const testing::TestParamInfo<Ending> &info) { return info.param.name; });

// The README's recipe, run as it stands with its two jobs on this machine: the joined
// file has every frame once, in order, and the whole music.
TEST_F(ExportEndToEnd, RenderFarmRecipeJoinsTheSegments)
{
    const std::string recipe = renderFarmRecipe();
    ASSERT_FALSE(recipe.empty()) << "the README holds no render-farm recipe";
    useProduction(NumberShader, 1.5);
    const fs::path farm = program->folder() / "farm";
    fs::create_directories(farm);

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("MORVELIN", QString::fromStdString(program->executable().string()));
    environment.insert("MUSIC", QString::fromStdString((program->resources() / "track.mp3").string()));
    environment.insert("SEGMENT", "40"); // 90 frames: 40, 40 and 10
    environment.insert("SIZE", "64x36");
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(QString::fromStdString(farm.string()));
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start("bash", {"-e", "-c", QString::fromStdString(recipe)});
    ASSERT_TRUE(shell.waitForFinished(600000));
    ASSERT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(fs::exists(farm / "segment-3.mp4"));
    EXPECT_FALSE(fs::exists(farm / "segment-4.mp4"));

    const std::vector<std::string> pictures = MediaFile::rgbFrames(farm / "production.mp4", 64, 36);
    ASSERT_EQ(pictures.size(), 90u);
    for (int n = 0; n < 90; ++n) {
        const auto *middle = reinterpret_cast<const std::uint8_t *>(pictures[n].data()) + (18 * 64 + 32) * 3;
        const int shown = int(std::lround(middle[0] / 17.0)) + 16 * int(std::lround(middle[1] / 17.0));
        ASSERT_EQ(shown, n) << "picture " << n << " of the joined file";
    }
    // The music is the original's, whole: its length within one MP3 frame.
    const double audioFrame = 1152.0 / 44100.0;
    const MediaFile::Streams music = MediaFile::probe(program->resources() / "track.mp3");
    const MediaFile::Streams joined = MediaFile::probe(farm / "production.mp4");
    EXPECT_NEAR(joined.audio["duration"].toString().toDouble(), music.audio["duration"].toString().toDouble(),
                audioFrame);
    EXPECT_NEAR(joined.video["duration"].toString().toDouble(), 1.5, 1.0 / 60);
}

struct Music
{
    const char *name;
    const char *format;   // the extension ffmpeg makes the file by
    const char *resource; // the name it gets in the resource directory
};

class ExportMusicTest : public ExportEndToEnd, public testing::WithParamInterface<Music>
{
};

// The same two seconds in any format, under any of the names, make the same 120 frames
// and carry the whole sound: the music is decoded as its content says, and ffmpeg reads
// the file as it is.
TEST_P(ExportMusicTest, ExportsTheFramesOfTheMusic)
{
    const Music &music = GetParam();
    program->writeShader(NumberShader);
    program->removeResource("track.mp3");
    program->copyResource(Tone::make(program->folder() / (std::string("tone.") + music.format), 2.0), music.resource);
    runHeadless({"--export", "out.mp4", "--size", "64x36"});
    ASSERT_EQ(program->exitCode(), 0) << program->errors().toStdString();
    EXPECT_FALSE(program->errors().contains("morvelin: ")) << program->errors().toStdString();
    EXPECT_EQ(progressLines().size(), 120);
    const MediaFile::Streams streams = MediaFile::probe(file("out.mp4"));
    EXPECT_EQ(streams.frames(), 120);
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), 2.0, 1152.0 / 44100);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportMusicTest,
    testing::Values(Music{"Ogg", "ogg", "track.ogg"}, Music{"Opus", "opus", "track.opus"},
                    Music{"Flac", "flac", "track.flac"}, Music{"Wav", "wav", "track.wav"},
                    Music{"WavNamedMp3", "wav", "track.mp3"}),
    [](const testing::TestParamInfo<Music> &info) { return info.param.name; });

struct BadMusic
{
    const char *name;
    std::function<void(ProgramRun &)> make;
    const char *message; // after "morvelin: ", with {} for the resource directory
};

class ExportBadMusicTest : public ExportEndToEnd, public testing::WithParamInterface<BadMusic>
{
};

// A music file a person got wrong: one line naming it and what it is, status 1, no video.
TEST_P(ExportBadMusicTest, SaysWhatTheFileIsAndEndsWithStatusOne)
{
    const BadMusic &bad = GetParam();
    program->writeShader(BandShader);
    bad.make(*program);
    runHeadless({"--export", "out.mp4", "--size", "64x36"}, 60000);
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_EQ(program->errors(),
              "morvelin: " + QString(bad.message).replace("{}", QString::fromStdString(program->resources().string()))
                  + "\n");
    EXPECT_EQ(program->output(), "");
    EXPECT_FALSE(fs::exists(file("out.mp4")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExportBadMusicTest,
    testing::Values(
        BadMusic{"Empty", [](ProgramRun &program) { program.writeResource("track.mp3", ""); },
                 "The music {}/track.mp3 is empty"},
        BadMusic{"Directory",
                 [](ProgramRun &program) {
                     program.removeResource("track.mp3");
                     fs::create_directories(program.resources() / "track.mp3");
                 },
                 "The music {}/track.mp3 is a folder, not a file"},
        BadMusic{"NotAudio",
                 [](ProgramRun &program) { program.writeResource("track.mp3", std::string(4000, 'x') + "\n"); },
                 "The music {}/track.mp3 is not an audio file the program can play (MP3, Ogg Vorbis, Opus, FLAC or WAV)"},
        BadMusic{"NoneAndABadLength",
                 [](ProgramRun &program) {
                     program.removeResource("track.mp3");
                     program.writeResource("production.ini", "length=-5\n");
                 },
                 "{}/production.ini: length \"-5\" is not a positive number"}),
    [](const testing::TestParamInfo<BadMusic> &info) { return info.param.name; });

struct Failure
{
    const char *name;
    QStringList arguments;
    const char *error;
};

class ExportFailureTest : public ExportEndToEnd, public testing::WithParamInterface<Failure>
{
};

// A failure a person can cause says its cause once and ends with status 1, no file.
TEST_P(ExportFailureTest, SaysTheCauseAndEndsWithStatusOne)
{
    const Failure &failure = GetParam();
    useProduction(BandShader, 0.5);
    QProcessEnvironment environment;
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    if (QString(failure.name) == "NoEncoder")
        environment.insert("PATH", QString::fromStdString(program->folder().string()));
    if (QString(failure.name) == "PassesIniFault")
        program->writeResource("passes.ini", "[show]\nformat = rgb\nshader = show.frag\n");
    if (QString(failure.name) == "PassDoesNotBuild") {
        program->writeResource("passes.ini", "[show]\nshader = passes/show.frag\n");
        program->writeResource("passes/show.frag", "void mainImage(out vec4 c, in vec2 p) {\n    c = nothing;\n}\n");
    }
    program->start(failure.arguments, environment, {"DISPLAY"});
    ASSERT_TRUE(program->waitForExit(120000));
    EXPECT_EQ(program->exitCode(), 1);
    // ffmpeg starts while the shaders are built and may have listed its inputs before the
    // run failed: the message is the program's one line, after whatever ffmpeg said.
    const QString errors = program->errors();
    EXPECT_TRUE(QRegularExpression(failure.error).match(errors).hasMatch()) << errors.toStdString();
    EXPECT_EQ(errors.count("morvelin: "), 1) << errors.toStdString();
    // The log itself goes to standard output once, by the build that failed.
    if (QString(failure.name) == "PassDoesNotBuild") {
        EXPECT_EQ(program->output().count("Shader compiler errored:"), 1) << program->output().toStdString();
    }
    EXPECT_FALSE(fs::exists(file("out.mp4")));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ExportFailureTest,
    testing::Values(Failure{"UnwritableFolder", {"--export", "/proc/out.mp4"}, "^morvelin: Cannot export the video to \"/proc/out.mp4\": "},
                    Failure{"MissingFolder", {"--export", "no/such/folder/out.mp4"}, "no/such/folder.*does not exist"},
                    Failure{"LargerThanOpenGlRenders", {"--export", "out.mp4", "--size", "65536x64"},
                            "(^|\n)morvelin: the size 65536x64 is larger than this OpenGL implementation can render"},
                    Failure{"NoEncoder", {"--export", "out.mp4", "--size", "64x36"}, "cannot start \"ffmpeg\""},
                    Failure{"PassesIniFault", {"--export", "out.mp4", "--size", "64x36"},
                            "(^|\n)morvelin: passes.ini:2: the format \"rgb\" is not rgba8, rgba16f or rgba32f\n$"},
                    Failure{"PassDoesNotBuild", {"--export", "out.mp4", "--size", "64x36"},
                            "(^|\n)morvelin: [^\n]*passes/show.frag: the shader did not build:\npasses/show.frag:2:"}),
    [](const testing::TestParamInfo<Failure> &info) { return info.param.name; });

} // namespace
