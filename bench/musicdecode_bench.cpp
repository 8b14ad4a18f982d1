// Decoding the music whole for the spectrum and the waveform, format by format: the same
// sound as MP3 (the baseline, libmpg123), Ogg Vorbis, Opus, FLAC and WAV (libsndfile).
// Opus decodes at 48 kHz and is brought to 44.1 kHz as well, which a 48 kHz WAV shows
// alone. The decoding runs once per run beside the track's loading; it holds back only
// the first picture that reads iSpectrum. Run:
//   bench/musicdecode_bench [minutes]
#include "music/musicsamples.h"
#include "support/tone.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(int runs, const std::filesystem::path &file, std::size_t &samples)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const MusicSamples music(file);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        samples = music.samples().size();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
    QTemporaryDir folder;
    const std::filesystem::path base(folder.path().toStdString());
    // A glide over the audible range, stereo at 44.1 kHz, as the production's music is.
    const std::string source = "aevalsrc=exprs=0.5*sin(2*PI*(200*t+" + std::to_string(3000.0 / (minutes * 120.0))
                               + "*t*t)):sample_rate=44100:duration=" + std::to_string(minutes * 60);
    struct Format
    {
        const char *name;
        std::string file;
        std::vector<std::string> options;
    };
    const std::vector<Format> formats = {
        {"MP3 (baseline)", "music.mp3", {"-ac", "2", "-b:a", "192k"}},
        {"Ogg Vorbis", "music.ogg", {"-ac", "2", "-b:a", "192k"}},
        {"Opus (48 kHz)", "music.opus", {"-ac", "2", "-b:a", "192k"}},
        {"FLAC", "music.flac", {"-ac", "2"}},
        {"WAV", "music.wav", {"-ac", "2"}},
        {"WAV at 48 kHz", "music48.wav", {"-ac", "2", "-ar", "48000"}},
    };
    try {
        for (const Format &format : formats)
            Tone::makeFrom(base / format.file, source, format.options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "musicdecode_bench: %s\n", error.what());
        return 1;
    }

    std::printf("music: %.1f minutes; median of 3 decodes each\n", minutes);
    std::printf("%-16s %10s %12s %10s\n", "format", "median", "samples", "x MP3");
    double baseline = 0.0;
    for (const Format &format : formats) {
        std::size_t samples = 0;
        const double time = medianMs(3, base / format.file, samples);
        if (baseline == 0.0)
            baseline = time;
        std::printf("%-16s %7.1f ms %12zu %10.2f\n", format.name, time, samples, time / baseline);
    }
    return 0;
}
