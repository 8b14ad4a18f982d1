#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// Whether a file can hold the production's music at all, asked before any decoder reads
// it. Which file is the music is the production's layout (Production::music()); its
// content, never its name, decides how it is decoded. The checks here turn what a person can get wrong (no music, an
// empty file, a folder, a file of something else) into one message naming the file,
// where a decoder would give its own internal text.
class MusicFile
{
public:
    // Throws std::runtime_error naming the file when it is missing, a directory, empty,
    // or cannot be read.
    static void check(const std::filesystem::path &file);
    // The error for a file that is there and holds something, but no music the program
    // plays (MP3, Ogg Vorbis, Opus, FLAC, WAV).
    static std::runtime_error notPlayable(const std::filesystem::path &file);
};
