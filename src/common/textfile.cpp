/*
 * Reads a file in blocks through C stdio, whose errno supplies the reason given in the exception.
 */
#include "common/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

std::string readTextFile(const std::filesystem::path &file)
{
    const auto failure = [&file](int error) {
        return std::runtime_error(file.string() + ": cannot read the file: " + std::strerror(error));
    };
    struct Closer { void operator()(std::FILE *stream) const { std::fclose(stream); } };
    // Cleared so that a stale value from earlier code is not reported as this file's error.
    errno = 0;
    std::unique_ptr<std::FILE, Closer> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        throw failure(errno);
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    // fread() returns 0 both at the end and on an error, so ferror() must decide afterwards.
    while ((count = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0)
        text.append(buffer, count);
    // A folder opens, and fails at its first read with EISDIR.
    if (std::ferror(stream.get()))
        throw failure(errno ? errno : EIO);
    return text;
}
