// The control window's waveform: its computation from a three-minute music decoded whole,
// against a bare pass that only sums the same samples (the memory's own pace), and the
// columns of a 600-pixel timeline. The decoding, done once per run beside the track's
// loading, is shown for scale. Run:
//   bench/waveform_bench [minutes]
#include "music/musicsamples.h"
#include "support/tone.h"
#include "music/waveform.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double medianMs(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "track.mp3";
    // A tone whose loudness swells and falls, stereo at 44.1 kHz, as the production's music is.
    try {
        Tone::makeFrom(file, "sine=frequency=220:duration=" + std::to_string(minutes * 60),
                       {"-af", "volume='0.5+0.5*sin(t)':eval=frame", "-ac", "2", "-ar", "44100", "-b:a", "192k"});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "waveform_bench: %s\n", error.what());
        return 1;
    }

    std::unique_ptr<MusicSamples> music;
    const double decode = medianMs(1, [&] { music = std::make_unique<MusicSamples>(file); });
    float sink = 0.0f;
    const double bare = medianMs(15, [&] {
        float sum = 0.0f;
        for (const float sample : music->samples())
            sum += sample;
        sink += sum;
    });
    std::unique_ptr<Waveform> waveform;
    const double compute = medianMs(15, [&] { waveform = std::make_unique<Waveform>(*music); });
    const double columns = medianMs(15, [&] { sink += waveform->columns(600)[0]; });

    std::printf("music: %.1f s, %zu samples at %d Hz\n", music->duration(), music->samples().size(), music->rate());
    std::printf("%-46s %9s\n", "", "median");
    std::printf("%-46s %9.1f ms\n", "decoding the MP3 whole (once, for scale)", decode);
    std::printf("%-46s %9.1f ms\n", "bare pass summing the samples (baseline)", bare);
    std::printf("%-46s %9.1f ms  (%.1f x baseline)\n", "waveform", compute, compute / bare);
    std::printf("%-46s %9.3f ms\n", "columns for a 600-pixel timeline", columns);
    std::printf("%-46s %9zu\n", "levels kept", waveform->levels().size());
    return sink == 12345.0f ? 2 : 0;
}
