// Each export format against its own bound: ffmpeg alone, with the export's own arguments
// for that format, encoding the same raw frames from a file. Measured in one run at
// 640x360 with a cheap moving shader and a 5 s tone (300 frames). The raw frames are the
// export's own: the lossless MKV export decoded back to bottom-up BGR, as the render loop
// hands them over. An export that overlaps drawing with encoding well takes little more
// than ffmpeg alone (aim: ratio <= 1.10); where the encoder is fast and drawing is not,
// the drawing is the bound instead, and the ratio tells how far. On a machine with few
// cores the two sides compete for them, so the ratio there also holds the drawing's own
// processor time: the export's processor time (its own and ffmpeg's) over the cores is
// printed beside it, a bound no overlap can beat. The export's fixed start-up (context, shader, music) is printed apart:
// an export of one frame.
//
// Usage: exportformats_bench [rounds]   (default 1; each time is the best of the rounds)
// Run under Xvfb from the build folder, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" bench/exportformats_bench

#include "exportresources.h"
#include "common/resourcedirectory.h"
#include "music/track.h"
#include "support/command.h"
#include "support/tone.h"
#include "video/encoder.h"
#include "video/videoplayer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Width = 640;
constexpr int Height = 360;
constexpr double Seconds = 5.0;
constexpr int Frames = 300;


struct Output
{
    const char *name;
    const char *file; // in the run's folder
};

const Output Outputs[] = {
    {"MP4 (H.264)", "out.mp4"}, {"MOV (ProRes 4444)", "out.mov"}, {"MKV (FFV1)", "out.mkv"},
    {"WebM (VP9)", "out.webm"}, {"PNG sequence", "frames/%05d.png"},
};

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// User and system seconds used so far by this process (every thread) and its reaped children.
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


// A whole export as the command line makes it (no window); the seconds from start() to join().
double timeExport(const fs::path &output, std::optional<int> frames = std::nullopt)
{
    VideoPlayer player;
    player.setPreview(false);
    if (frames)
        player.setFrames(0, frames);
    player.setResolution({Width, Height});
    player.setTrack(std::make_unique<Track>(false));
    player.setOutput(QString::fromStdString(output.string()));
    std::string failure;
    QObject::connect(&player, &Renderer::failed, &player,
                     [&failure](const QString &message) { failure = message.toStdString(); }, Qt::DirectConnection);
    const auto begin = Clock::now();
    player.start();
    player.join();
    const double taken = seconds(Clock::now() - begin);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return taken;
}

} // namespace

int main(int argc, char **argv)
{
    XInitThreads();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "exportformats_bench: SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    char folderName[] = "/tmp/morvelin-exportformats-bench-XXXXXX";
    if (!mkdtemp(folderName)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderName;
    int status = 0;
    try {
        writeCheapResources(folder / "resources", Seconds);
        ResourceDirectory::setPath(folder / "resources");
        fs::create_directories(folder / "frames");
        const fs::path raw = folder / "frames.raw";
        {
            const Quiet quiet;
            timeExport(folder / "reference.mkv");
            // Stood on its head again and in BGR: the frames exactly as the export hands them to ffmpeg.
            Command::check({"ffmpeg", "-v", "error", "-i", (folder / "reference.mkv").string(), "-vf", "vflip", "-f",
                            "rawvideo", "-pix_fmt", "bgr24", "-y", raw.string()});
        }
        if (fs::file_size(raw) != std::uintmax_t(Width) * Height * 3 * Frames)
            throw std::runtime_error("the reference export does not hold " + std::to_string(Frames) + " frames");

        double startUp = 1e9;
        const std::size_t count = std::size(Outputs);
        std::vector<double> exported(count, 1e9), alone(count, 1e9), exportCpu(count, 1e9), aloneCpu(count, 1e9);
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t turn = 0; turn < count; ++turn) {
                // The order turns every round, so that no format always meets a warmer (or busier) machine.
                const std::size_t i = (turn + std::size_t(round)) % count;
                const fs::path output = folder / Outputs[i].file;
                Encoder::Settings settings{Width, Height, 60, folder / "resources" / "track.mp3", output.string()};
                std::vector<std::string> words = Encoder::arguments(settings);
                words.insert(words.begin(), "ffmpeg");
                const Quiet quiet;
                const auto begin = Clock::now();
                const double cpuBefore = cpuSeconds();
                Command::check(words, {.input = raw});
                alone[i] = std::min(alone[i], seconds(Clock::now() - begin));
                const double cpuBetween = cpuSeconds();
                aloneCpu[i] = std::min(aloneCpu[i], cpuBetween - cpuBefore);
                exported[i] = std::min(exported[i], timeExport(output));
                exportCpu[i] = std::min(exportCpu[i], cpuSeconds() - cpuBetween);
            }
            {
                const Quiet quiet;
                startUp = std::min(startUp, timeExport(folder / "one.mp4", 1));
            }
            std::printf("round %d done\n", round + 1);
            std::fflush(stdout);
        }

        std::printf("exportformats_bench: %dx%d, %d frames, %.0f s tone, cheap shader, best of %d\n", Width, Height,
                    Frames, Seconds, rounds);
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        std::printf("  %-20s %10s %10s %8s %12s %12s %14s\n", "format", "export s", "ffmpeg s", "ratio",
                    "ffmpeg CPU s", "export CPU s", "CPU / cores s");
        for (std::size_t i = 0; i < count; ++i)
            std::printf("  %-20s %10.3f %10.3f %8.3f %12.3f %12.3f %14.3f%s\n", Outputs[i].name, exported[i],
                        alone[i], exported[i] / alone[i], aloneCpu[i], exportCpu[i], exportCpu[i] / double(cores),
                        exported[i] / alone[i] <= 1.10 ? "" : "  (ratio over 1.10)");
        std::printf("  (%ld cores; an export cannot end before its processor time over the cores)\n", cores);
        std::printf("  export of one frame (the fixed start-up), MP4: %.3f s\n", startUp);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "exportformats_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    SDL_Quit();
    return status;
}
