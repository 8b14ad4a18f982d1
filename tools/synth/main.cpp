// Renders the production's music from its score:
//
//   morvelin-synth <score> <wav file> [<loudness in LUFS, -14 unless given>]
//
// The mix is brought to the loudness target under a peak ceiling that leaves room for the
// MP3 encoder's overshoot, then written as 44.1 kHz 16-bit stereo. The target can be moved
// for an encoder that shifts the level a little, so that the MP3 is what meets it. The
// listing on standard output names the sections, the first kicks' samples and the figures.

#include "limiter.h"
#include "loudness.h"
#include "mixer.h"
#include "score.h"
#include "wavfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

constexpr double DefaultLoudness = -14.0; // LUFS
constexpr double PeakCeiling = -2.5; // dBFS: the MP3 overshoots it, and must stay under -1 dBTP

// Scales, limits and measures again until the limited mix meets the target: the limiter
// takes off more as the gain rises, so one measurement does not settle it.
StereoBuffer master(const StereoBuffer &mix, double target, double &loudness, double &reduction)
{
    const Limiter limiter(std::pow(10.0, PeakCeiling / 20.0), int(0.002 * Score::SampleRate),
                          int(0.08 * Score::SampleRate));
    double gain = 1.0;
    for (int pass = 0;; ++pass) {
        StereoBuffer out = mix;
        for (std::size_t n = 0; n < out.size(); ++n) {
            out.left[n] = float(out.left[n] * gain);
            out.right[n] = float(out.right[n] * gain);
        }
        reduction = Loudness::samplePeak(out) - PeakCeiling;
        limiter.process(out);
        loudness = Loudness::integrated(out, Score::SampleRate);
        if (std::abs(loudness - target) < 0.02 || pass == 8)
            return out;
        gain *= std::pow(10.0, (target - loudness) / 20.0);
    }
}

}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: " << argv[0] << " <score> <wav file> [<loudness in LUFS>]\n";
        return 2;
    }
    double target = DefaultLoudness;
    if (argc == 4) {
        char *end = nullptr;
        target = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0') {
            std::cerr << argv[0] << ": \"" << argv[3] << "\" is no loudness in LUFS\n";
            return 2;
        }
    }
    try {
        const Score score(argv[1]);
        const Grid &grid = score.grid();
        std::printf("%d BPM, %d bars, %.3f s (%lld samples at %d Hz)\n", grid.beatsPerMinute(), score.bars(),
                    grid.seconds(score.length()), static_cast<long long>(score.length()), grid.sampleRate());
        for (const Score::Section &section : score.sections()) {
            std::printf("  %-8s bars %2d-%-2d  from %7.3f s, sample %lld\n", section.name.c_str(), section.firstBar,
                        section.lastBar, grid.seconds(grid.barStart(section.firstBar)),
                        static_cast<long long>(grid.barStart(section.firstBar)));
        }
        int kicks = 0;
        std::printf("first kicks at samples:");
        for (const Note &note : score.notes()) {
            if (note.sound == Sound::Kick && kicks++ < 6)
                std::printf(" %lld", static_cast<long long>(note.start));
        }
        std::printf(" (%d kicks)\n", kicks);

        double loudness = 0.0;
        double reduction = 0.0;
        const StereoBuffer mix = Mixer(score).render();
        std::printf("mix at %.2f LUFS before mastering\n", Loudness::integrated(mix, Score::SampleRate));
        const StereoBuffer out = master(mix, target, loudness, reduction);
        std::printf("loudness %.2f LUFS, sample peak %.2f dBFS, the limiter taking off up to %.1f dB\n", loudness,
                    Loudness::samplePeak(out), std::max(0.0, reduction));
        WavFile::write(argv[2], out, Score::SampleRate);
    } catch (const std::exception &error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
