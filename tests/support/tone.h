#pragma once

#include <filesystem>

// Test fixtures made on the spot with the real ffmpeg: tones of exact lengths.
class Tone
{
public:
    // An MP3 (or any format ffmpeg picks from the extension) of a sine tone lasting exactly
    // seconds, 44.1 kHz stereo. Fails the calling test when ffmpeg cannot make it.
    static std::filesystem::path make(const std::filesystem::path &file, double seconds, double frequency = 440.0);
    // The same with a tone that glides from one frequency to another: music whose sound
    // differs from one moment to the next.
    static std::filesystem::path makeSweep(const std::filesystem::path &file, double seconds, double from, double to);
};
