#include "music/musicfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

std::filesystem::path MusicFile::find(const std::filesystem::path &folder)
{
    for (const char *name : Names) {
        std::error_code error;
        // A link to nothing is no music: it is passed over like a missing file.
        if (std::filesystem::exists(folder / name, error))
            return folder / name;
    }
    throw std::runtime_error("No music in " + folder.string() + ": the production needs one of " + nameList()
                             + " there");
}

void MusicFile::check(const std::filesystem::path &file)
{
    const auto failure = [&file](const std::string &what) {
        return std::runtime_error("The music " + file.string() + " " + what);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw failure("does not exist");
    if (std::filesystem::is_directory(status))
        throw failure("is a directory");
    // A pipe or a device would have its reader wait, or read forever.
    if (!std::filesystem::is_regular_file(status))
        throw failure("is not a regular file");
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw failure("cannot be read: " + std::string(std::strerror(errno ? errno : EIO)));
    if (stream.peek() == std::ifstream::traits_type::eof())
        throw failure(stream.bad() ? "cannot be read" : "is empty");
}

std::runtime_error MusicFile::notPlayable(const std::filesystem::path &file)
{
    return std::runtime_error("The music " + file.string()
                              + " is not an audio file the program can play (MP3, Ogg Vorbis, Opus, FLAC or WAV)");
}

std::string MusicFile::nameList()
{
    std::string list;
    for (std::size_t i = 0; i < Names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == Names.size() ? " or " : ", ") + std::string(Names[i]);
    return list;
}
