#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Music made on the spot with the real ffmpeg, for tests and benchmarks: tones of exact
// lengths. Each throws std::runtime_error when ffmpeg cannot make the file.
class Tone
{
public:
    // An MP3 (or any format ffmpeg picks from the extension) of a sine tone lasting exactly
    // seconds, 44.1 kHz stereo.
    static std::filesystem::path make(const std::filesystem::path &file, double seconds, double frequency = 440.0);
    // The same with a tone that glides from one frequency to another: music whose sound
    // differs from one moment to the next.
    static std::filesystem::path makeSweep(const std::filesystem::path &file, double seconds, double from, double to);
    // Any of ffmpeg's audio sources (a lavfi expression), written with the given output
    // options: for sound the two above do not make.
    static std::filesystem::path makeFrom(const std::filesystem::path &file, const std::string &source,
                                          const std::vector<std::string> &options);
};
