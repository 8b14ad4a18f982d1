// Each export format against a fixed baseline: ffmpeg alone encoding the same raw frames
// from a file, with the arguments the export gave ffmpeg when every frame was read back as
// bottom-up BGR24 and ffmpeg turned it into the codec's pixels. Those arguments are written
// here as literals, so that the baseline stays the same whatever the export's arguments
// become; an export that hands ffmpeg its frames in the codec's own pixel format should
// beat it. MP4 and WebM at 1280x720 and 1920x1080, MOV (ProRes), MKV (FFV1) and a PNG
// sequence at 1280x720, each 180 frames (a 3 s tone) of a cheap moving shader, so that
// drawing does not dominate. The raw frames are the export's own: the lossless MKV export
// decoded back to bottom-up BGR24, as the render loop handed them over.
//
// Each row prints both sides' wall seconds, their ratio with its aim (marked when over),
// and both sides' processor seconds: the export's are its own threads' and its ffmpeg's,
// the baseline's are ffmpeg's. The aims are stated for a 2-core machine: --cores N pins the
// benchmark and every child it starts to the first N online cores, so that one can be
// measured on a bigger machine. The export's fixed start-up (context, shader, music) is
// printed apart: an MP4 export of one frame at 1280x720.
//
// Usage: exportformats_bench [rounds] [--cores N]
//   rounds: default 1; each figure is the best of the rounds, the formats taking turns
//   first. --cores N: run on the first N online cores only (default: all it may use).
// Run under Xvfb from the build folder, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX"
//       bench/exportformats_bench 1 --cores 2
// (one command line)

#include "exportresources.h"
#include "common/resourcedirectory.h"
#include "music/track.h"
#include "support/command.h"
#include "video/encoder.h"
#include "video/videoplayer.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double Seconds = 3.0;
constexpr int Frames = 180;
constexpr int FrameRate = 60;

struct Size
{
    int width;
    int height;
};

constexpr Size Hd{1280, 720};
constexpr Size FullHd{1920, 1080};

enum class Format { Mp4, WebM, Mov, Mkv, Png };

struct Case
{
    const char *name;
    Format format;
    Size size;
    const char *file; // in the run's folder
    double aim;       // the highest ratio of export to baseline wall time that meets it
};

const Case Cases[] = {
    {"MP4 (H.264)", Format::Mp4, Hd, "out-720.mp4", 0.95},
    {"MP4 (H.264)", Format::Mp4, FullHd, "out-1080.mp4", 0.95},
    {"WebM (VP9)", Format::WebM, Hd, "out-720.webm", 0.95},
    {"WebM (VP9)", Format::WebM, FullHd, "out-1080.webm", 0.95},
    {"MOV (ProRes 4444)", Format::Mov, Hd, "out.mov", 1.00},
    {"MKV (FFV1)", Format::Mkv, Hd, "out.mkv", 1.05},
    {"PNG sequence", Format::Png, Hd, "frames/%05d.png", 1.05},
};

std::string sizeText(Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The arguments of the export before the frames left the GPU in the encoder's format:
// bottom-up BGR24 on standard input, the music, and a filter that stood the frames upright
// and converted them for the codec. Copied from the export of that time and fixed, so that
// every later run measures against them; they are not to follow the export's changes.
std::vector<std::string> baselineArguments(Format format, Size size, const fs::path &music, const fs::path &output)
{
    std::vector<std::string> words = {
        "ffmpeg",
        "-f", "rawvideo",
        "-pix_fmt", "bgr24",
        "-r", "60",
        "-s", sizeText(size),
        "-i", "pipe:",
        "-i", "file:" + music.string(),
    };
    const std::string file = "file:" + output.string();
    std::vector<std::string> rest;
    switch (format) {
    case Format::Mp4:
        rest = {
            "-filter_complex",
            "[0:v]vflip,scale=out_color_matrix=bt709:out_range=full:flags=accurate_rnd,format=yuv420p[flipped];"
            "[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "libx264",
            "-profile:v", "high",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "pc",
            "-acodec", "mp3",
            "-crf", "18",
            "-b:a", "320k",
            "-movflags", "+faststart",
            "-y", file,
        };
        break;
    case Format::WebM:
        rest = {
            "-filter_complex",
            "[0:v]vflip,scale=out_color_matrix=bt709:out_range=full:flags=accurate_rnd,format=yuv420p[flipped];"
            "[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "libvpx-vp9",
            "-crf", "31",
            "-b:v", "0",
            "-deadline", "good",
            "-cpu-used", "4",
            "-row-mt", "1",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "pc",
            "-acodec", "libopus",
            "-b:a", "192k",
            "-y", file,
        };
        break;
    case Format::Mov:
        rest = {
            "-filter_complex",
            "[0:v]vflip,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd,format=yuv444p10le,"
            "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv[flipped];"
            "[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "prores_ks",
            "-profile:v", "4444",
            "-vendor", "apl0",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
            "-acodec", "pcm_s16le",
            "-y", file,
        };
        break;
    case Format::Mkv:
        rest = {
            "-filter_complex", "[0:v]vflip,format=bgr0[flipped];[flipped][1:a]concat=n=1:v=1:a=1[video][audio]",
            "-map", "[video]",
            "-map", "[audio]",
            "-vcodec", "ffv1",
            "-level", "3",
            "-g", "1",
            "-slices", "4",
            "-slicecrc", "1",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "rgb", "-color_range", "pc",
            "-acodec", "flac",
            "-y", file,
        };
        break;
    case Format::Png:
        rest = {
            "-filter_complex", "[0:v]vflip,format=rgb24[video]",
            "-map", "[video]",
            "-vcodec", "png",
            "-f", "image2",
            "-start_number", "0",
            "-y", file,
            "-map", "1:a",
            "-acodec", "pcm_s16le",
            "-y", "file:" + (output.parent_path() / "music.wav").string(),
        };
        break;
    }
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// User and system seconds used so far by who (RUSAGE_SELF: every thread of this process;
// RUSAGE_CHILDREN: its reaped children).
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double allCpuSeconds()
{
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

// Keeps this thread, and so every thread and process started after it, to the first count
// of the cores it may run on now (the online cores, unless something narrowed them).
// Throws std::runtime_error when there are fewer.
void pinToCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        throw std::runtime_error(std::string("sched_getaffinity: ") + std::strerror(errno));
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    if (taken < count)
        throw std::runtime_error("--cores " + std::to_string(count) + ": only " + std::to_string(taken) +
                                 " cores are online");
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        throw std::runtime_error(std::string("sched_setaffinity: ") + std::strerror(errno));
}

int coresInUse()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    return CPU_COUNT(&allowed);
}

// A whole export as the command line makes it (no window); the seconds from start() to join().
double timeExport(const fs::path &output, Size size, std::optional<int> frames = std::nullopt)
{
    VideoPlayer player;
    player.setPreview(false);
    if (frames)
        player.setFrames(0, frames);
    player.setResolution({size.width, size.height});
    player.setTrack(std::make_unique<Track>(player.production(), false));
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

// The frames of a whole export at size as the export once handed them to ffmpeg: bottom-up
// BGR24, from a lossless export decoded with ffmpeg. ffmpeg reads the file's own
// orientation and pixel format, so the frames come out the same however the export lays
// them in the file.
fs::path makeRawFrames(const fs::path &folder, Size size)
{
    const fs::path reference = folder / ("reference-" + sizeText(size) + ".mkv");
    const fs::path raw = folder / ("frames-" + sizeText(size) + ".raw");
    {
        const Quiet quiet;
        timeExport(reference, size);
        Command::check({"ffmpeg", "-v", "error", "-i", reference.string(), "-vf", "vflip", "-f", "rawvideo",
                        "-pix_fmt", "bgr24", "-y", raw.string()});
    }
    fs::remove(reference);
    if (fs::file_size(raw) != std::uintmax_t(size.width) * std::uintmax_t(size.height) * 3 * Frames)
        throw std::runtime_error("the reference export at " + sizeText(size) + " does not hold " +
                                 std::to_string(Frames) + " frames");
    return raw;
}

struct Arguments
{
    int rounds = 1;
    std::optional<int> cores;
};

std::optional<Arguments> parseArguments(int argc, char **argv)
{
    Arguments arguments;
    bool roundsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--cores" && i + 1 < argc) {
            const int count = std::atoi(argv[++i]);
            if (count < 1)
                return std::nullopt;
            arguments.cores = count;
        } else if (!roundsGiven && !word.empty() && word[0] != '-') {
            arguments.rounds = std::max(1, std::atoi(word.c_str()));
            roundsGiven = true;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: exportformats_bench [rounds] [--cores N]\n");
        return 2;
    }
    // First of all, so that every thread and child inherits it.
    if (arguments->cores) {
        try {
            pinToCores(*arguments->cores);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "exportformats_bench: %s\n", error.what());
            return 1;
        }
    }
    XInitThreads();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "exportformats_bench: SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int rounds = arguments->rounds;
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
        const fs::path music = folder / "resources" / "track.mp3";
        fs::create_directories(folder / "frames");
        const fs::path rawHd = makeRawFrames(folder, Hd);
        const fs::path rawFullHd = makeRawFrames(folder, FullHd);

        double startUp = 1e9;
        const std::size_t count = std::size(Cases);
        std::vector<double> exported(count, 1e9), baseline(count, 1e9), exportCpu(count, 1e9),
            exportFfmpegCpu(count, 1e9), baselineCpu(count, 1e9);
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t turn = 0; turn < count; ++turn) {
                // The order turns every round, so that no format always meets a warmer (or busier) machine.
                const std::size_t i = (turn + std::size_t(round)) % count;
                const Case &row = Cases[i];
                const fs::path output = folder / row.file;
                const fs::path &raw = row.size.width == Hd.width ? rawHd : rawFullHd;
                const Quiet quiet;
                const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
                const auto begin = Clock::now();
                Command::check(baselineArguments(row.format, row.size, music, output), {.input = raw});
                baseline[i] = std::min(baseline[i], seconds(Clock::now() - begin));
                baselineCpu[i] = std::min(baselineCpu[i], cpuSeconds(RUSAGE_CHILDREN) - childrenBefore);
                const double before = allCpuSeconds();
                const double childrenBeforeExport = cpuSeconds(RUSAGE_CHILDREN);
                exported[i] = std::min(exported[i], timeExport(output, row.size));
                exportCpu[i] = std::min(exportCpu[i], allCpuSeconds() - before);
                exportFfmpegCpu[i] = std::min(exportFfmpegCpu[i], cpuSeconds(RUSAGE_CHILDREN) - childrenBeforeExport);
            }
            {
                const Quiet quiet;
                startUp = std::min(startUp, timeExport(folder / "one.mp4", Hd, 1));
            }
            std::printf("round %d done\n", round + 1);
            std::fflush(stdout);
        }

        const int cores = coresInUse();
        std::printf("exportformats_bench: %d frames, %.0f s tone, cheap shader, best of %d, %d cores%s\n", Frames,
                    Seconds, rounds, cores, arguments->cores ? " (--cores)" : "");
        std::printf("  %-18s %-9s %9s %11s %7s %7s %13s %16s %15s\n", "format", "size", "export s", "baseline s",
                    "ratio", "aim", "export CPU s", "of it ffmpeg's", "baseline CPU s");
        for (std::size_t i = 0; i < count; ++i) {
            const double ratio = exported[i] / baseline[i];
            std::printf("  %-18s %-9s %9.3f %11.3f %7.3f %s%4.2f %13.3f %16.3f %15.3f%s\n", Cases[i].name,
                        sizeText(Cases[i].size).c_str(), exported[i], baseline[i], ratio, "<= ", Cases[i].aim,
                        exportCpu[i], exportFfmpegCpu[i], baselineCpu[i], ratio <= Cases[i].aim ? "" : "  over the aim");
        }
        std::printf("  (export CPU: its own threads and its ffmpeg; baseline: ffmpeg from the raw frames with the\n"
                    "   export's earlier, fixed arguments)\n");
        std::printf("  export of one frame (the fixed start-up), MP4 %s: %.3f s\n", sizeText(Hd).c_str(), startUp);

        // Whether the export still gives ffmpeg the baseline's arguments: once it hands over
        // the codec's own pixels, every row should differ.
        std::string changed;
        for (const Case &row : Cases) {
            const fs::path output = folder / row.file;
            std::vector<std::string> words =
                Encoder::arguments({row.size.width, row.size.height, FrameRate, music, output.string()});
            words.insert(words.begin(), "ffmpeg");
            if (words != baselineArguments(row.format, row.size, music, output))
                changed += std::string(changed.empty() ? "" : ", ") + row.name + " " + sizeText(row.size);
        }
        std::printf("  export's ffmpeg arguments that differ from the baseline's: %s\n",
                    changed.empty() ? "none" : changed.c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "exportformats_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    SDL_Quit();
    return status;
}
