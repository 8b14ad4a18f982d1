#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

// Where the production's music is and whether a file can hold it at all, asked before
// any decoder reads it. The music is the first of Names that the resource directory
// holds; its content, never its name, decides how it is decoded, so the names only say
// which file to take. The checks here turn what a person can get wrong (no music, an
// empty file, a folder, a file of something else) into one message naming the file,
// where a decoder would give its own internal text.
class MusicFile
{
public:
    // In the order they are looked for.
    static constexpr std::array<const char *, 5> Names = {"track.mp3", "track.ogg", "track.opus", "track.flac",
                                                          "track.wav"};

    // The first of Names present in folder (whatever it is: a folder of that name is found,
    // and check() says what is wrong with it). Throws std::runtime_error naming the folder
    // and the names when none is there.
    static std::filesystem::path find(const std::filesystem::path &folder);
    // Throws std::runtime_error naming the file when it is missing, a directory, empty,
    // or cannot be read.
    static void check(const std::filesystem::path &file);
    // The error for a file that is there and holds something, but no music the program
    // plays (MP3, Ogg Vorbis, Opus, FLAC, WAV).
    static std::runtime_error notPlayable(const std::filesystem::path &file);
    // "track.mp3, track.ogg, ... or track.wav".
    static std::string nameList();
};
