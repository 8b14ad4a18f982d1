#include "common/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void throwTooLarge(const std::filesystem::path &file)
{
    throw std::runtime_error(file.string() + ": cannot read the file: it holds more than " +
                             std::to_string(LargestTextFile >> 20) + " MiB, the most a text file may hold");
}

} // namespace

void requireTextFileSize(const std::filesystem::path &file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > LargestTextFile)
        throwTooLarge(file);
}

std::string readTextFile(const std::filesystem::path &file)
{
    const auto failure = [&file](int error) {
        return std::runtime_error(file.string() + ": cannot read the file: " + std::strerror(error));
    };
    struct Closer { void operator()(std::FILE *stream) const { std::fclose(stream); } };
    errno = 0;
    std::unique_ptr<std::FILE, Closer> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        throw failure(errno);
    // A regular file says its size before it is read; a pipe or a device is counted as it
    // comes, and /dev/zero ends too.
    requireTextFileSize(file);
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0) {
        text.append(buffer, count);
        if (text.size() > LargestTextFile)
            throwTooLarge(file);
    }
    // A folder opens, and fails at its first read with EISDIR.
    if (std::ferror(stream.get()))
        throw failure(errno ? errno : EIO);
    return text;
}
