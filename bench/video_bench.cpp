// How close a video export comes to its two bounds, measured in one run at 1280x720 with a
// cheap shader and a 10 s tone (600 frames):
//   - ffmpeg alone, with the export's own arguments, encoding the same raw frames from a file;
//   - the render-and-read-back loop alone, the frames going nowhere.
// An export that overlaps the two well takes about as long as the slower one, and far less
// than both one after the other. For comparison, the same export with a synchronous
// read-back (each frame's planes read and taken at once into the encoder's buffer). The
// loop draws off-screen and converts to 4:2:0 on the GPU, as the export of an MP4 does. Then the peak memory of an
// export at 1920x1080, in a process of its own, against the render loop alone there.
// The export draws off-screen and reads the frames from there; it is timed both ways it
// runs: with no window (the command line's) and with the launcher's preview window.
// At 1920x1080 the same two ways side by side. Last, the peak memory of the real program
// exporting at 3840x2160 from the command line with no display, beside what its render
// targets and frame buffers take by their sizes.
//
// Usage: video_bench [rounds]   (default 1; each time is the best of the rounds)
// Run under a display with a 1920x1080 screen, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +extension RANDR" video_bench

#include "exportresources.h"
#include "common/production.h"
#include "common/resourcedirectory.h"
#include "music/track.h"
#include "render/glwindow.h"
#include "render/pipeline.h"
#include "render/renderer.h"
#include "support/command.h"
#include "support/tone.h"
#include "video/encoder.h"
#include "video/frameconverter.h"
#include "video/videoloop.h"
#include "video/videoplayer.h"
#include "video/readbackring.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>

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
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr double Seconds = 10.0;
constexpr int Frames = 600;
constexpr double PeakSeconds = 2.0;


double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}



// The export's loop without the export: the same preparation and passes, the frame read
// back, and then written to a file, handed to an Encoder, or dropped. It draws into a
// window of the frames' size, on a thread of its own as the export does.
class FrameLoop
{
public:
    enum class ReadBack { Synchronous, Ring };
    enum class Sink { Nowhere, File, Encoder };

    FrameLoop(ReadBack readBack, Sink sink, int frames) : _readBack(readBack), _sink(sink), _frames(frames) {}

    fs::path file;              // for Sink::File
    Encoder::Settings settings; // for Sink::Encoder

    // Throws std::runtime_error when the loop cannot go on.
    void run(Resolution resolution) const
    {
        const auto [width, height] = resolution;
        GlWindow::Options options;
        options.width = width;
        options.height = height;
        options.caption = Production::installed().title();
        GlWindow window(options);
        RenderSettings renderSettings;
        renderSettings.resolution = resolution;
        renderSettings.shader = Production::installed().shader();
        // Off-screen, as the export draws: its conversion reads the final picture.
        renderSettings.offscreenFinal = true;
        // Declared after the window: destroyed before its context.
        Pipeline pipeline(renderSettings);
        if (!pipeline.load())
            throw std::runtime_error("the shader did not build");
        pipeline.precalc();
        // The frames as the export hands an MP4's over: 4:2:0 planes made on the GPU.
        FrameConverter converter(ExportFormat::PixelFormat::Yuv420p, resolution, pipeline.finalTexture(),
                                 pipeline.finalFramebuffer());

        std::ofstream output;
        if (_sink == Sink::File)
            output.open(file, std::ios::binary | std::ios::trunc);
        std::unique_ptr<Encoder> encoder;
        if (_sink == Sink::Encoder)
            encoder = std::make_unique<Encoder>(settings);

        // As the export does it: each frame read into a pixel-pack buffer of a ring, and taken
        // out when the ring has gone round; synchronously, a ring of one taken at once.
        ReadbackRing ring(_readBack == ReadBack::Ring ? VideoLoop::ReadbackBufferCount : 1, converter.planes());
        const std::size_t bytes = ring.frameBytes();
        std::vector<std::uint8_t> frame(bytes);

        int drawn = 0;
        int taken = 0;
        for (; drawn < _frames; ++drawn) {
            pipeline.setTime(double(drawn) / 60);
            pipeline.draw(drawn);
            converter.convert();
            ring.read(drawn);
            if (_readBack == ReadBack::Ring) {
                if (drawn - taken >= ring.size() - 1)
                    ring.take(taken++, frame.data());
            } else {
                std::uint8_t *target = encoder ? encoder->acquire() : frame.data();
                ring.take(drawn, target);
                if (encoder)
                    encoder->submit();
                else if (output)
                    output.write(reinterpret_cast<const char *>(target), std::streamsize(bytes));
            }
            window.swap();
        }
        while (_readBack == ReadBack::Ring && taken < drawn)
            ring.take(taken++, frame.data());
        if (encoder)
            encoder->finish();
        if (_sink == Sink::File && !output.flush())
            throw std::runtime_error("cannot write " + file.string());
    }

private:
    ReadBack _readBack;
    Sink _sink;
    int _frames;
};

// Runs the loop to its end on a thread of its own; the seconds from the thread's start to its join.
double timeLoop(const FrameLoop &loop, int width, int height)
{
    std::string failure;
    const auto begin = Clock::now();
    std::thread thread([&] {
        try {
            loop.run({width, height});
        } catch (const std::exception &error) {
            failure = error.what();
        }
    });
    thread.join();
    const double taken = seconds(Clock::now() - begin);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return taken;
}

// A whole export as the program makes it, with the launcher's preview window or with no
// window (the command line's); the seconds from start() to join().
double timeExport(int width, int height, const fs::path &output, bool preview = false)
{
    VideoPlayer player;
    player.setPreview(preview);
    player.setResolution({width, height});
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

// User and system seconds used so far by this process (every thread) or by its reaped children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// In a process of its own, so that nothing else this benchmark did counts: an export (or
// the render loop alone) at 1920x1080; prints this process's peak and its children's.
int measurePeak(const std::string &what, const fs::path &folder)
{
    ResourceDirectory::setPath(folder);
    {
        const Quiet quiet;
        if (what == "export") {
            timeExport(1920, 1080, folder / "peak.mp4");
        } else {
            const FrameLoop loop(FrameLoop::ReadBack::Ring, FrameLoop::Sink::Nowhere, int(PeakSeconds * 60));
            timeLoop(loop, 1920, 1080);
        }
    }
    // Not getrusage's own figure: Linux carries the parent's peak across the exec that
    // started this process, so every measurement would read the benchmark's own.
    long self = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            self = std::atol(line.c_str() + 6);
    std::printf("%ld %ld\n", self, peakKilobytes(RUSAGE_CHILDREN));
    return 0;
}

std::pair<long, long> peakOf(const std::string &what, const fs::path &folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) < 0)
        throw std::runtime_error("pipe");
    Command::Streams streams;
    streams.output = ends[1];
    Command::check({"/proc/self/exe", "--peak", what, folder.string()}, streams);
    close(ends[1]);
    char text[128] = {};
    const ssize_t count = read(ends[0], text, sizeof text - 1);
    close(ends[0]);
    long self = 0, children = 0;
    if (count <= 0 || std::sscanf(text, "%ld %ld", &self, &children) != 2)
        throw std::runtime_error("the measuring process printed nothing");
    return {self, children};
}

extern "C" char **environ;

// The real program, started with arguments and no DISPLAY, watched until it ends: its own
// peak resident memory (VmHWM, which never falls), read every 20 ms; its children's
// (ffmpeg's) are not counted. Throws unless it exits 0.
long programPeakKilobytes(const std::vector<std::string> &words)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.emplace_back(*entry);
    Command::Streams silenced;
    silenced.quiet = true;
    const pid_t pid = Command::start(words, silenced, &environment);
    if (pid < 0)
        throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(errno));
    long peak = 0;
    int status = 0;
    for (;;) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(file, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::max(peak, std::atol(line.c_str() + 6));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        usleep(20000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(words[0] + " did not exit 0");
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    // SDL opens the display here and uses it on the render thread.
    XInitThreads();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "video_bench: SDL: %s\n", SDL_GetError());
        return 1;
    }
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        const int status = measurePeak(argv[2], argv[3]);
        SDL_Quit();
        return status;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    char folderName[] = "/tmp/morvelin-video-bench-XXXXXX";
    if (!mkdtemp(folderName)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderName;
    int status = 0;
    try {
        writeCheapResources(folder / "resources", Seconds);
        writeCheapResources(folder / "peak", PeakSeconds);
        ResourceDirectory::setPath(folder / "resources");
        const fs::path raw = folder / "frames.raw";
        {
            // The frames the export would hand over, for ffmpeg alone to read.
            FrameLoop writer(FrameLoop::ReadBack::Synchronous, FrameLoop::Sink::File, Frames);
            writer.file = raw;
            timeLoop(writer, Width, Height);
        }
        Encoder::Settings settings{Width, Height, 60, folder / "resources" / "track.mp3",
                                   (folder / "alone.mp4").string()};
        std::vector<std::string> alone = Encoder::arguments(settings);
        alone.insert(alone.begin(), "ffmpeg");

        double encoderAlone = 1e9, renderRing = 1e9, renderSync = 1e9, exported = 1e9, exportedSync = 1e9;
        double exportedPreview = 1e9, fullHdOffscreen = 1e9, fullHdPreview = 1e9;
        // Processor time of the last round's runs: on a machine with few cores the two sides
        // of an export compete for them, and their sum over the cores bounds it from below.
        double encoderCpu = 0, renderRingCpu = 0;
        const auto keepBest = [](double &best, double taken) { best = std::min(best, taken); };
        for (int round = 0; round < rounds; ++round) {
            {
                const Quiet quiet;
                const auto begin = Clock::now();
                const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
                Command::check(alone, {.input = raw});
                keepBest(encoderAlone, seconds(Clock::now() - begin));
                encoderCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;

                FrameLoop ring(FrameLoop::ReadBack::Ring, FrameLoop::Sink::Nowhere, Frames);
                const double selfBefore = cpuSeconds(RUSAGE_SELF);
                keepBest(renderRing, timeLoop(ring, Width, Height));
                renderRingCpu = cpuSeconds(RUSAGE_SELF) - selfBefore;
                FrameLoop sync(FrameLoop::ReadBack::Synchronous, FrameLoop::Sink::Nowhere, Frames);
                keepBest(renderSync, timeLoop(sync, Width, Height));

                keepBest(exported, timeExport(Width, Height, folder / "export.mp4"));
                keepBest(exportedPreview, timeExport(Width, Height, folder / "export.mp4", true));

                FrameLoop syncExport(FrameLoop::ReadBack::Synchronous, FrameLoop::Sink::Encoder, Frames);
                syncExport.settings = settings;
                syncExport.settings.output = (folder / "export-sync.mp4").string();
                keepBest(exportedSync, timeLoop(syncExport, Width, Height));
            }
            {
                const Quiet quiet;
                ResourceDirectory::setPath(folder / "peak");
                keepBest(fullHdOffscreen, timeExport(1920, 1080, folder / "fullhd.mp4", false));
                keepBest(fullHdPreview, timeExport(1920, 1080, folder / "fullhd.mp4", true));
                ResourceDirectory::setPath(folder / "resources");
            }
            std::printf("round %d done\n", round + 1);
            std::fflush(stdout);
        }
        fs::remove(raw);

        // The real program beside a copy of the 2 s resources, as an installed one finds them.
        fs::create_directories(folder / "cli");
        fs::copy(folder / "peak", folder / "cli" / "resources", fs::copy_options::recursive);
        fs::copy_file(MORVELIN_PROGRAM, folder / "cli" / "morvelin");
        const long peakCommandLine = programPeakKilobytes({(folder / "cli" / "morvelin").string(), "--export",
                                                           (folder / "cli" / "uhd.mp4").string(), "--size",
                                                           "3840x2160"});
        const auto [peakExport, peakExportChildren] = peakOf("export", folder / "peak");
        const auto [peakRender, peakRenderChildren] = peakOf("render", folder / "peak");

        const double larger = std::max(encoderAlone, renderRing);
        const double sum = encoderAlone + renderRing;
        std::printf("video_bench: %dx%d, %d frames, 10 s tone, cheap shader, best of %d\n", Width, Height, Frames,
                    rounds);
        std::printf("  ffmpeg alone, frames from a file:       %7.3f s (%.1f frames/s)\n", encoderAlone,
                    Frames / encoderAlone);
        std::printf("  render + read-back alone (ring):        %7.3f s (%.1f frames/s)\n", renderRing,
                    Frames / renderRing);
        std::printf("  render + read-back alone (synchronous): %7.3f s (%.1f frames/s)\n", renderSync,
                    Frames / renderSync);
        std::printf("  export, no window (command line's):     %7.3f s (%.1f frames/s)\n", exported,
                    Frames / exported);
        std::printf("  export, preview window (launcher's):    %7.3f s (%.1f frames/s)\n", exportedPreview,
                    Frames / exportedPreview);
        std::printf("  export, synchronous read-back:          %7.3f s (%.1f frames/s)\n", exportedSync,
                    Frames / exportedSync);
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        std::printf("  processor time: ffmpeg alone %.1f s, render + read-back alone (ring) %.1f s;\n"
                    "  both over the %ld cores:                %7.3f s\n",
                    encoderCpu, renderRingCpu, cores, (encoderCpu + renderRingCpu) / double(cores));
        std::printf("  ratio export / ffmpeg alone:            %7.3f  (aim <= 1.10)\n", exported / encoderAlone);
        std::printf("  ratio export / larger of the two:       %7.3f\n", exported / larger);
        std::printf("  ratio export / sum of the two:          %7.3f  (aim well under 1)\n", exported / sum);
        std::printf("  ratio synchronous export / larger:      %7.3f\n", exportedSync / larger);
        std::printf("  ratio synchronous export / sum:         %7.3f\n", exportedSync / sum);
        std::printf("1920x1080, %.0f s tone (%d frames), best of %d:\n", PeakSeconds, int(PeakSeconds * 60), rounds);
        std::printf("  export, no window (command line's):     %7.3f s (%.1f frames/s)\n", fullHdOffscreen,
                    PeakSeconds * 60 / fullHdOffscreen);
        std::printf("  export, preview window (launcher's):    %7.3f s (%.1f frames/s)\n", fullHdPreview,
                    PeakSeconds * 60 / fullHdPreview);
        std::printf("  ratio no window / preview window:       %7.3f  (aim <= 1)\n", fullHdOffscreen / fullHdPreview);
        // By their sizes: two float targets (16 bytes a pixel) and the final 8-bit RGBA one;
        // the conversion's targets, the read-back ring and the encoder's pool of 4:2:0 frames
        // (1.5 bytes a pixel).
        const double uhdPixels = 3840.0 * 2160.0;
        const double megabyte = 1024.0 * 1024.0;
        std::printf("3840x2160 from the command line, the real program with no display, %.0f s tone:\n", PeakSeconds);
        std::printf("  peak memory of the exporting process:  %7ld MB (aim <= 800 MB; ffmpeg's not counted)\n",
                    peakCommandLine / 1024);
        std::printf("  of which render targets, by size:       %7.0f MB (2 float RGBA + 1 RGBA8)\n",
                    uhdPixels * (2 * 16 + 4) / megabyte);
        std::printf("  and frame buffers, by size:             %7.0f MB (1 converted + %d read-back + %zu encoder, 4:2:0)\n",
                    uhdPixels * 1.5 * (1 + VideoLoop::ReadbackBufferCount + Encoder::BufferCount) / megabyte,
                    VideoLoop::ReadbackBufferCount, Encoder::BufferCount);
        std::printf("1920x1080, %.0f s tone, each in a process of its own:\n", PeakSeconds);
        std::printf("  peak memory, export:                    %7ld MB (aim < 300 MB; its ffmpeg: %ld MB)\n",
                    peakExport / 1024, peakExportChildren / 1024);
        std::printf("  peak memory, render loop alone:         %7ld MB\n", peakRender / 1024);
        std::printf("  ratio export / render loop alone:       %7.3f\n", double(peakExport) / double(peakRender));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "video_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    SDL_Quit();
    return status;
}
