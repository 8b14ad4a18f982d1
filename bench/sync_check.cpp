// Sync check: exports the opening of the production (its first seconds, kicks included)
// with the real program, as a person would ("morvelin --export FILE --frames 0:N", with no
// display), then measures in the MP4 itself when the picture's beat accents and the
// music's kicks happen, and prints how far apart they are. The program's own start-up
// reads everything the production has (its sync tracks among them), so what is measured is
// what a run shows. Aim: every kick has an accent within one frame (1/60 s). Needs no
// display:
//   bench/sync_check [seconds=40] [width=320] [height=180]
#include "render/frametiming.h"
#include "support/command.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The times of the picture's accents: frames clearly brighter than the frame before.
std::vector<double> pictureAccents(const std::filesystem::path &video, const FrameTiming &timing)
{
    constexpr int Width = 16;
    constexpr int Height = 9;
    const std::string pixels = Command::run({"ffmpeg", "-v", "error", "-i", video.string(), "-vf",
                                             "scale=" + std::to_string(Width) + ":" + std::to_string(Height) +
                                                 ",format=gray",
                                             "-f", "rawvideo", "-"})
                                   .text;
    std::vector<double> brightness;
    for (std::size_t at = 0; at + Width * Height <= pixels.size(); at += Width * Height) {
        double sum = 0;
        for (int i = 0; i < Width * Height; ++i)
            sum += static_cast<unsigned char>(pixels[at + i]);
        brightness.push_back(sum / (Width * Height));
    }
    std::vector<double> rises;
    for (std::size_t n = 1; n < brightness.size(); ++n)
        rises.push_back(brightness[n] - brightness[n - 1]);
    std::vector<double> sorted = rises;
    std::sort(sorted.begin(), sorted.end());
    const double threshold = std::max(2.0, 4.0 * std::abs(sorted[sorted.size() / 2]) + sorted[sorted.size() * 9 / 10]);
    std::vector<double> accents;
    for (std::size_t n = 1; n + 1 < rises.size(); ++n)
        if (rises[n] > threshold && rises[n] >= rises[n - 1] && rises[n] >= rises[n + 1])
            accents.push_back(timing.frameTime(int(n + 1)));
    std::printf("frames: %zu, accent threshold %.1f grey levels, accents: %zu\n", brightness.size(), threshold,
                accents.size());
    return accents;
}

// The times of the music's kicks: sudden rises of the low band's energy after a quieter spell.
std::vector<double> kicks(const std::filesystem::path &video)
{
    constexpr int Rate = 44100;
    const std::string bytes = Command::run({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:a", "-ac", "1",
                                            "-ar", std::to_string(Rate), "-af", "lowpass=f=150,lowpass=f=150", "-f",
                                            "f32le", "-"})
                                  .text;
    const std::size_t count = bytes.size() / sizeof(float);
    const auto *samples = reinterpret_cast<const float *>(bytes.data());
    constexpr int Hop = 44;   // 1 ms
    std::vector<double> envelope;
    for (std::size_t at = 0; at + Hop <= count; at += Hop) {
        double energy = 0;
        for (int i = 0; i < Hop; ++i)
            energy += double(samples[at + i]) * samples[at + i];
        envelope.push_back(std::sqrt(energy / Hop));
    }
    const double peak = *std::max_element(envelope.begin(), envelope.end());
    std::vector<double> onsets;
    double lastOnset = -1.0;
    for (std::size_t i = 20; i < envelope.size(); ++i) {
        const double t = double(i) * Hop / Rate;
        const double before = *std::max_element(envelope.begin() + i - 20, envelope.begin() + i - 5);
        if (envelope[i] > 0.3 * peak && envelope[i] > 3.0 * before && t - lastOnset > 0.2) {
            onsets.push_back(t);
            lastOnset = t;
        }
    }
    std::printf("kicks found: %zu\n", onsets.size());
    return onsets;
}

// The standard error of the programs started while this lives (ffmpeg's log, through the
// program's) goes to a file, shown only when the export fails.
class ErrorsToFile
{
public:
    explicit ErrorsToFile(const std::filesystem::path &file)
        : _saved(dup(STDERR_FILENO))
    {
        const int log = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(log, STDERR_FILENO);
        close(log);
    }
    ~ErrorsToFile()
    {
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }
    ErrorsToFile(const ErrorsToFile &) = delete;
    ErrorsToFile &operator=(const ErrorsToFile &) = delete;

private:
    int _saved;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 40.0;
    const int width = argc > 2 ? std::atoi(argv[2]) : 320;
    const int height = argc > 3 ? std::atoi(argv[3]) : 180;
    const FrameTiming timing;
    const int frames = int(std::lround(seconds * timing.rate()));

    // The program beside a copy of the production, as an installed one finds it; run with
    // no display, as an export on a render machine is.
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::copy(MORVELIN_SOURCE_RESOURCES, root / "resources", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(MORVELIN_PROGRAM, root / "morvelin");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::filesystem::path video = root / "sync.mp4";
    const std::filesystem::path log = root / "export.log";
    Command::Output exported;
    {
        const ErrorsToFile errors(log);
        exported = Command::run({(root / "morvelin").string(), "--export", video.string(), "--frames",
                                 "0:" + std::to_string(frames), "--size",
                                 std::to_string(width) + "x" + std::to_string(height)});
    }
    if (exported.exitCode != 0) {
        std::ifstream text(log);
        std::fprintf(stderr, "sync_check: the export ended with status %d:\n%s", exported.exitCode,
                     std::string(std::istreambuf_iterator<char>(text), {}).c_str());
        return 1;
    }
    std::printf("exported frames 0:%d at %dx%d with the program\n", frames, width, height);

    const auto accents = pictureAccents(video, timing);
    const auto onsets = kicks(video);
    std::vector<double> distances;
    for (double kick : onsets) {
        double nearest = 1e9;
        for (double accent : accents)
            if (std::abs(accent - kick) < std::abs(nearest))
                nearest = accent - kick;
        distances.push_back(nearest);
    }
    // Either missing means nothing was measured: say so rather than print distances to nothing.
    if (distances.empty() || accents.empty()) {
        std::printf(distances.empty() ? "no kicks found\n" : "no accents found: the picture does not follow the beat\n");
        return 1;
    }
    std::vector<double> absolute;
    for (double d : distances)
        absolute.push_back(std::abs(d));
    std::sort(absolute.begin(), absolute.end());
    const auto within = std::count_if(absolute.begin(), absolute.end(),
                                      [&timing](double d) { return d <= timing.frameSeconds() + 1e-9; });
    double mean = 0;
    for (double d : distances)
        mean += d;
    mean /= double(distances.size());
    std::printf("%-44s %10s\n", "", "value");
    std::printf("%-44s %10.1f\n", "mean accent - kick, ms", mean * 1000);
    std::printf("%-44s %10.1f\n", "median |accent - kick|, ms", absolute[absolute.size() / 2] * 1000);
    std::printf("%-44s %10.1f\n", "largest |accent - kick|, ms", absolute.back() * 1000);
    std::printf("%-44s %6ld / %zu\n", "kicks with an accent within one frame", long(within), absolute.size());
    return within == long(absolute.size()) ? 0 : 2;
}
