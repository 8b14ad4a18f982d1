// How close the Encoder comes to its own bound: ffmpeg, with the same arguments, encoding the
// same raw frames read from a file on its standard input. Both runs encode 600 frames of 1280x720 with a 10 s tone; the
// Encoder's frames are drawn into its buffers as it goes, the way the render loop hands them over.
//
// Usage: encoder_bench [rounds]   (default 1; each figure is the best of the rounds)

#include "runprogram.h"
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
        runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10",
                    "-ac", "2", "-b:a", "192k", tone.string()});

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
        Encoder::Settings fromFile = settings;
        fromFile.output = (folder / "alone.mp4").string();
        // The same arguments; only its standard input is the file instead of the Encoder's pipe.
        std::vector<std::string> alone = Encoder::arguments(fromFile);
        alone.insert(alone.begin(), "ffmpeg");

        double best = 1e9, bestAlone = 1e9;
        const auto timeAlone = [&] {
            const auto begin = Clock::now();
            runProgram(alone, raw);
            bestAlone = std::min(bestAlone, seconds(Clock::now() - begin));
        };
        const auto timeEncoder = [&] {
            const auto begin = Clock::now();
            Encoder encoder(settings);
            for (int number = 0; number < Frames; ++number) {
                drawFrame(encoder.acquire(), number);
                encoder.submit();
            }
            encoder.finish();
            best = std::min(best, seconds(Clock::now() - begin));
        };
        // The order alternates, so that neither side always runs on a warmer (or busier) machine.
        for (int round = 0; round < rounds; ++round) {
            {
                const QuietErrors quiet;
                if (round % 2 == 0) {
                    timeAlone();
                    timeEncoder();
                } else {
                    timeEncoder();
                    timeAlone();
                }
            }
            std::printf("round %d done\n", round + 1);
        }

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("encoder_bench: %dx%d, %d frames, 10 s tone, best of %d\n", Width, Height, Frames, rounds);
        std::printf("  drawing the frames alone:        %7.3f s\n", drawing);
        std::printf("  ffmpeg alone, frames from file:  %7.3f s (%.1f frames/s)\n", bestAlone, Frames / bestAlone);
        std::printf("  Encoder fed from memory:         %7.3f s (%.1f frames/s)\n", best, Frames / best);
        std::printf("  ratio Encoder / ffmpeg alone:    %7.3f\n", best / bestAlone);
        std::printf("  peak resident memory (this process): %ld MB\n", usage.ru_maxrss / 1024);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "encoder_bench: %s\n", error.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
