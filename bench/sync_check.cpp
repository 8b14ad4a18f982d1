// Sync check: exports the opening of the production (its first seconds, kicks included)
// with the real video export, then measures in the MP4 itself when the picture's beat
// accents and the music's kicks happen, and prints how far apart they are. Aim: every
// kick has an accent within one frame (1/60 s). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/sync_check [seconds=40] [width=320] [height=180]
#include "common/resourcedirectory.h"
#include "support/command.h"
#include "music/track.h"
#include "video/videoplayer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The times of the picture's accents: frames clearly brighter than the frame before.
std::vector<double> pictureAccents(const std::filesystem::path &video, int framerate)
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
            accents.push_back(double(n + 1) / framerate);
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

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 40.0;
    const int width = argc > 2 ? std::atoi(argv[2]) : 320;
    const int height = argc > 3 ? std::atoi(argv[3]) : 180;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_EVERYTHING);
    QApplication application(argc, argv);

    // The production as it is, with its music cut to the opening stretch.
    QTemporaryDir folder;
    const std::filesystem::path resources = std::filesystem::path(folder.path().toStdString()) / "resources";
    std::filesystem::copy(MORVELIN_SOURCE_RESOURCES, resources, std::filesystem::copy_options::recursive);
    const std::filesystem::path track = resources / "track.mp3";
    const std::filesystem::path full = std::filesystem::path(folder.path().toStdString()) / "full.mp3";
    std::filesystem::rename(track, full);
    try {
        Command::check({"ffmpeg", "-v", "error", "-y", "-i", full.string(), "-t", std::to_string(seconds), "-c", "copy",
                        track.string()});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "sync_check: %s\n", error.what());
        return 1;
    }
    ResourceDirectory::setPath(resources);

    const std::filesystem::path video = std::filesystem::path(folder.path().toStdString()) / "sync.mp4";
    VideoPlayer player;
    player.setResolution({width, height});
    player.setTrack(std::make_unique<Track>(false));
    player.setOutput(QString::fromStdString(video.string()));
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&player, &Renderer::failed, &loop, [&](const QString &message) {
        std::fprintf(stderr, "export failed: %s\n", message.toUtf8().constData());
        failed = true;
    });
    QObject::connect(&player, &Renderer::stopped, &loop, &QEventLoop::quit);
    std::fflush(stdout);
    const int savedStdout = dup(1);
    freopen("/dev/null", "w", stdout);   // the export's progress lines
    player.start();
    loop.exec();
    player.join();
    std::fflush(stdout);
    dup2(savedStdout, 1);
    if (failed)
        return 1;

    const auto accents = pictureAccents(video, player.framerate());
    const auto onsets = kicks(video);
    std::vector<double> distances;
    for (double kick : onsets) {
        double nearest = 1e9;
        for (double accent : accents)
            if (std::abs(accent - kick) < std::abs(nearest))
                nearest = accent - kick;
        distances.push_back(nearest);
    }
    if (distances.empty()) {
        std::printf("no kicks found\n");
        return 1;
    }
    std::vector<double> absolute;
    for (double d : distances)
        absolute.push_back(std::abs(d));
    std::sort(absolute.begin(), absolute.end());
    const auto within = std::count_if(absolute.begin(), absolute.end(), [](double d) { return d <= 1.0 / 60.0 + 1e-9; });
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
