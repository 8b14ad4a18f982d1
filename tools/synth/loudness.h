#pragma once

#include "stereobuffer.h"

// Loudness and peak of a stereo piece, measured the way broadcast meters and ffmpeg's ebur128
// filter measure them (ITU-R BS.1770): K-weighted mean square in 400 ms blocks, gated at
// -70 LUFS and 10 LU below the ungated mean. It lets the tool aim at a loudness target before
// the file is written.
class Loudness
{
public:
    // Integrated loudness in LUFS (-inf for silence).
    static double integrated(const StereoBuffer &audio, int sampleRate);
    // The highest sample magnitude, in dBFS.
    static double samplePeak(const StereoBuffer &audio);
};
