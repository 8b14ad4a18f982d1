// How close the Encoder comes to its own bound: ffmpeg, with the same arguments, encoding the
// same raw frames read from a file on its standard input. Both runs encode 600 frames of 1280x720 with a 10 s tone; the
// Encoder's frames are drawn into its buffers as it goes, the way the render loop hands them over.
//
// It does so twice: with the Encoder's arguments (frames converted to 4:2:0 BT.709 and tagged,
// H.264 High, index at the front) and with the arguments it had before that conversion (4:4:4
// as ffmpeg keeps bgr24, untagged), run by the Encoder through a small script, so the price
// of the conversion shows beside the pipe's. Times are wall-clock and CPU (this process and
// its children): the CPU figures change less on a busy machine.
//
// Usage: encoder_bench [rounds]   (default 1; each figure is the best of the rounds)

#include "support/command.h"
#include "support/tone.h"
#include "video/encoder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Frames = 600;

// A cheap moving pattern: each row one grey level, shifting by frame.
void drawFrame(std::uint8_t *bgr, int number)
{
    for (int y = 0; y < Height; ++y)
        std::memset(bgr + static_cast<std::size_t>(y) * Width * 3, (y + number * 2) & 0xff, Width * 3);
}


double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// CPU time used so far by this process and its reaped children, user and system.
double cpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// The Encoder's arguments before its frames were converted: ffmpeg kept bgr24 as 4:4:4,
// untagged, with its index at the end.
std::vector<std::string> previousArguments(const Encoder::Settings &settings)
{
    return {"-f", "rawvideo", "-pix_fmt", "bgr24", "-r", std::to_string(settings.framerate),
            "-s", std::to_string(settings.width) + "x" + std::to_string(settings.height), "-i", "pipe:",
            "-i", "file:" + settings.music.string(),
            "-filter_complex", "[0:v]vflip[flipped];[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]", "-map", "[audio]", "-vcodec", "libx264", "-acodec", "mp3", "-crf", "18",
            "-b:a", "320k", "-y", "file:" + settings.output};
}

std::string shellQuoted(const std::string &word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A program for the Encoder to start that runs ffmpeg with the given arguments, whatever it is given.
fs::path ffmpegScript(const fs::path &file, const std::vector<std::string> &arguments)
{
    std::ofstream script(file);
    script << "#!/bin/sh\nexec ffmpeg";
    for (const auto &word : arguments)
        script << ' ' << shellQuoted(word);
    script << '\n';
    script.close();
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

struct Timing
{
    double wall = 1e9, cpu = 1e9;
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

template <typename Run>
void timeRun(Timing &timing, Run run)
{
    const auto begin = Clock::now();
    const double cpuBegin = cpuSeconds();
    run();
    timing.keepBest(seconds(Clock::now() - begin), cpuSeconds() - cpuBegin);
}

// ffmpeg reports its progress on standard error; silence it while timing.
class QuietErrors
{
public:
    QuietErrors() : _saved(dup(STDERR_FILENO))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietErrors()
    {
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }

private:
    int _saved;
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    char folderName[] = "/tmp/morvelin-encoder-bench-XXXXXX";
    if (!mkdtemp(folderName)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderName;
    try {
        const fs::path tone = folder / "tone.mp3";
        Tone::make(tone, 10.0);

        Encoder::Settings settings{Width, Height, 60, tone, (folder / "encoder.mp4").string()};

        // The producer's own share: drawing every frame into one buffer.
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(Width) * Height * 3);
        const auto start = Clock::now();
        for (int number = 0; number < Frames; ++number)
            drawFrame(frame.data(), number);
        const double drawing = seconds(Clock::now() - start);

        const fs::path raw = folder / "frames.raw";
        {
            std::ofstream file(raw, std::ios::binary);
            for (int number = 0; number < Frames; ++number) {
                drawFrame(frame.data(), number);
                file.write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size()));
            }
        }
        // ffmpeg alone: the same arguments; only its standard input is the file instead of the Encoder's pipe.
        Encoder::Settings fromFile = settings;
        fromFile.output = (folder / "alone.mp4").string();
        std::vector<std::string> alone = Encoder::arguments(fromFile);
        alone.insert(alone.begin(), "ffmpeg");
        std::vector<std::string> aloneBefore = previousArguments(fromFile);
        aloneBefore.insert(aloneBefore.begin(), "ffmpeg");
        const fs::path before = ffmpegScript(folder / "ffmpeg-before", previousArguments(settings));

        Timing encoder, encoderBefore, ffmpegAlone, ffmpegAloneBefore;
        const auto runEncoder = [&](const std::string &program) {
            Encoder running(settings, program);
            for (int number = 0; number < Frames; ++number) {
                drawFrame(running.acquire(), number);
                running.submit();
            }
            running.finish();
        };
        const std::vector<std::function<void()>> runs = {
            [&] { timeRun(ffmpegAlone, [&] { Command::check(alone, {.input = raw}); }); },
            [&] { timeRun(encoder, [&] { runEncoder("ffmpeg"); }); },
            [&] { timeRun(ffmpegAloneBefore, [&] { Command::check(aloneBefore, {.input = raw}); }); },
            [&] { timeRun(encoderBefore, [&] { runEncoder(before.string()); }); },
        };
        // The order turns every round, so that no run always meets a warmer (or busier) machine.
        for (int round = 0; round < rounds; ++round) {
            {
                const QuietErrors quiet;
                for (std::size_t i = 0; i < runs.size(); ++i)
                    runs[(i + std::size_t(round)) % runs.size()]();
            }
            std::printf("round %d done\n", round + 1);
            std::fflush(stdout);
        }

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("encoder_bench: %dx%d, %d frames, 10 s tone, best of %d (wall s / CPU s)\n", Width, Height, Frames,
                    rounds);
        std::printf("  drawing the frames alone:            %7.3f s\n", drawing);
        const auto line = [](const char *name, const Timing &t) {
            std::printf("  %-36s %7.3f / %7.3f  (%.1f frames/s)\n", name, t.wall, t.cpu, Frames / t.wall);
        };
        line("before: ffmpeg alone, from a file", ffmpegAloneBefore);
        line("before: Encoder fed from memory", encoderBefore);
        line("now:    ffmpeg alone, from a file", ffmpegAlone);
        line("now:    Encoder fed from memory", encoder);
        const double ratioBefore = encoderBefore.wall / ffmpegAloneBefore.wall;
        const double ratioNow = encoder.wall / ffmpegAlone.wall;
        std::printf("  ratio Encoder / ffmpeg alone, before: %7.3f (CPU %.3f)\n", ratioBefore,
                    encoderBefore.cpu / ffmpegAloneBefore.cpu);
        std::printf("  ratio Encoder / ffmpeg alone, now:    %7.3f (CPU %.3f)\n", ratioNow, encoder.cpu / ffmpegAlone.cpu);
        std::printf("  growth of that ratio:                 %+6.1f %%\n", (ratioNow / ratioBefore - 1) * 100);
        std::printf("  Encoder now / ffmpeg alone before:    %7.3f (CPU %.3f)\n", encoder.wall / ffmpegAloneBefore.wall,
                    encoder.cpu / ffmpegAloneBefore.cpu);
        std::printf("  peak resident memory (this process): %ld MB\n", usage.ru_maxrss / 1024);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "encoder_bench: %s\n", error.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
