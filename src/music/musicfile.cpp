/*
 * Tests the file's status and then its first byte before any decoder opens it, so that each
 * failure becomes one exception naming the file.
 */
#include "music/musicfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

void MusicFile::check(const std::filesystem::path &file)
{
    const auto failure = [&file](const std::string &what) {
        return std::runtime_error("The music " + file.string() + " " + what);
    };
    // With an error code passed, status reports failure through its result instead of throwing its
    // own exception.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw failure("does not exist");
    if (std::filesystem::is_directory(status))
        throw failure("is a folder, not a file");
    // A pipe or a device would have its reader wait, or read forever.
    if (!std::filesystem::is_regular_file(status))
        throw failure("is not a regular file");
    // Cleared so the message can't quote an earlier call's error; if opening sets none, EIO stands
    // in.
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw failure("cannot be read: " + std::string(std::strerror(errno ? errno : EIO)));
    // Peek gives eof both for zero bytes and for a failed read; bad() tells them apart.
    if (stream.peek() == std::ifstream::traits_type::eof())
        throw failure(stream.bad() ? "cannot be read" : "is empty");
}

std::runtime_error MusicFile::notPlayable(const std::filesystem::path &file)
{
    return std::runtime_error("The music " + file.string()
                              + " is not an audio file the program can play (MP3, Ogg Vorbis, Opus, FLAC or WAV)");
}
