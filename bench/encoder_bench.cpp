// How close the Encoder comes to its own bound: ffmpeg, with the same arguments, encoding the
// same raw frames read from a file on its standard input. Both runs encode 600 frames of 1280x720 with a 10 s tone; the
// Encoder's frames are drawn into its buffers as it goes, the way the render loop hands them over.
//
// The Encoder takes frames as the codec does (4:2:0 planes, BT.709, tagged; H.264 High, index
// at the front). Beside it, ffmpeg alone with the arguments of the Encoder's first version
// (bottom-up bgr24 kept as 4:4:4, untagged) from the same pattern in BGR, for reference.
// Times are wall-clock and CPU (this process and its children): the CPU figures change less
// on a busy machine.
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

// A cheap moving pattern: each row one grey level, shifting by frame; in the Encoder's 4:2:0
// planes (grey: the colour planes at 128), or in BGR for the first version's arguments.
void drawFrame(std::uint8_t *frame, int number, bool planes = true)
{
    const std::size_t row = planes ? Width : std::size_t(Width) * 3;
    for (int y = 0; y < Height; ++y)
        std::memset(frame + std::size_t(y) * row, (y + number * 2) & 0xff, row);
    if (planes)
        std::memset(frame + std::size_t(Width) * Height, 128, std::size_t(Width) * Height / 2);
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

// The Encoder's first arguments: ffmpeg kept bgr24 as 4:4:4, untagged, with its index at the end.
std::vector<std::string> previousArguments(const Encoder::Settings &settings)
{
    return {"-f", "rawvideo", "-pix_fmt", "bgr24", "-r", std::to_string(settings.framerate),
            "-s", std::to_string(settings.width) + "x" + std::to_string(settings.height), "-i", "pipe:",
            "-i", "file:" + settings.music.string(),
            "-filter_complex", "[0:v]vflip[flipped];[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]", "-map", "[audio]", "-vcodec", "libx264", "-acodec", "mp3", "-crf", "18",
            "-b:a", "320k", "-y", "file:" + settings.output};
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
        std::vector<std::uint8_t> frame(ExportFormat::frameBytes(ExportFormat::PixelFormat::Yuv420p, Width, Height));
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(Width) * Height * 3);
        const auto start = Clock::now();
        for (int number = 0; number < Frames; ++number)
            drawFrame(frame.data(), number);
        const double drawing = seconds(Clock::now() - start);

        const fs::path raw = folder / "frames.raw";
        const fs::path rawBgr = folder / "frames.bgr";
        {
            std::ofstream file(raw, std::ios::binary);
            std::ofstream bgrFile(rawBgr, std::ios::binary);
            for (int number = 0; number < Frames; ++number) {
                drawFrame(frame.data(), number);
                file.write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size()));
                drawFrame(bgr.data(), number, false);
                bgrFile.write(reinterpret_cast<const char *>(bgr.data()), std::streamsize(bgr.size()));
            }
        }
        // ffmpeg alone: the same arguments; only its standard input is the file instead of the Encoder's pipe.
        Encoder::Settings fromFile = settings;
        fromFile.output = (folder / "alone.mp4").string();
        std::vector<std::string> alone = Encoder::arguments(fromFile);
        alone.insert(alone.begin(), "ffmpeg");
        std::vector<std::string> aloneBefore = previousArguments(fromFile);
        aloneBefore.insert(aloneBefore.begin(), "ffmpeg");

        Timing encoder, ffmpegAlone, ffmpegAloneBefore;
        const auto runEncoder = [&](const std::string &program) {
            Encoder running(settings, program);
            if (running.frameBytes() != frame.size())
                throw std::runtime_error("the Encoder takes frames of another size");
            for (int number = 0; number < Frames; ++number) {
                drawFrame(running.acquire(), number);
                running.submit();
            }
            running.finish();
        };
        const std::vector<std::function<void()>> runs = {
            [&] { timeRun(ffmpegAlone, [&] { Command::check(alone, {.input = raw}); }); },
            [&] { timeRun(encoder, [&] { runEncoder("ffmpeg"); }); },
            [&] { timeRun(ffmpegAloneBefore, [&] { Command::check(aloneBefore, {.input = rawBgr}); }); },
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
            std::printf("  %-42s %7.3f / %7.3f  (%.1f frames/s)\n", name, t.wall, t.cpu, Frames / t.wall);
        };
        line("first version: ffmpeg alone, from a file", ffmpegAloneBefore);
        line("now: ffmpeg alone, from a file", ffmpegAlone);
        line("now: Encoder fed from memory", encoder);
        std::printf("  ratio Encoder / ffmpeg alone:         %7.3f (CPU %.3f)\n", encoder.wall / ffmpegAlone.wall,
                    encoder.cpu / ffmpegAlone.cpu);
        std::printf("  Encoder / first version's ffmpeg:     %7.3f (CPU %.3f)\n", encoder.wall / ffmpegAloneBefore.wall,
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
