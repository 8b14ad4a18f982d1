#pragma once

#include "stereobuffer.h"

#include <filesystem>

// Writes stereo audio as a 16-bit PCM WAV file, the form ffmpeg takes in for encoding.
class WavFile
{
public:
    // Throws std::runtime_error naming the file and the system's reason if it cannot be written.
    static void write(const std::filesystem::path &file, const StereoBuffer &audio, int sampleRate);
};
