#include "shadertoy/stagingfolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

struct Closer
{
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// A name no other run picks: the target's, hidden, with a random tail.
std::string stagingName(const fs::path &target)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device device;
    std::string tail;
    for (int i = 0; i < 12; ++i)
        tail += Digits[device() % 16];
    return "." + target.filename().string() + ".importing-" + tail;
}

} // namespace

StagingFolder::StagingFolder(fs::path target) : _target(std::move(target))
{
    const auto failure = [this](const std::string &what, const std::error_code &error) {
        return std::runtime_error("Cannot make the folder " + quoted(_target) + what + ": " + error.message());
    };
    std::error_code error;
    std::vector<fs::path> missing;
    for (fs::path at = _target.parent_path(); !at.empty() && at != at.root_path() && !fs::exists(fs::status(at, error));
         at = at.parent_path())
        missing.push_back(at);
    // Reverse iterators rather than std::views::reverse, which clang 14 (the fuzz build's
    // compiler) cannot compile over libstdc++ 12.
    for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
        const fs::path &at = *step;
        // False without an error when another process made it first: that one is not ours.
        if (fs::create_directory(at, error))
            _madeAbove.push_back(at);
        if (error) {
            const std::error_code cause = error;
            _removeWork();
            throw failure(" (making " + quoted(at) + ")", cause);
        }
    }
    // A name that is taken (false without an error) is tried again with another tail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = _target.parent_path() / stagingName(_target);
        if (fs::create_directory(path, error)) {
            _path = path;
            return;
        }
        if (error)
            break;
    }
    const std::error_code cause = error ? error : std::make_error_code(std::errc::file_exists);
    _removeWork();
    throw failure(" (its work folder beside it)", cause);
}

StagingFolder::~StagingFolder()
{
    if (!_committed)
        _removeWork();
}

void StagingFolder::_removeWork()
{
    std::error_code ignored;
    if (!_path.empty())
        fs::remove_all(_path, ignored);
    // A folder above that is not empty (something else was put there meanwhile) stays.
    for (auto at = _madeAbove.rbegin(); at != _madeAbove.rend(); ++at)
        fs::remove(*at, ignored);
    _madeAbove.clear();
}

fs::path StagingFolder::_fileOf(const std::string &name)
{
    const fs::path file = _path / name;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        throw std::runtime_error((_target / name).parent_path().string() + ": cannot make the folder: " +
                                 error.message());
    return file;
}

void StagingFolder::write(const std::string &name, const std::string &bytes)
{
    const fs::path file = _fileOf(name);
    const auto failure = [&](int error) {
        return std::runtime_error((_target / name).string() + ": cannot write the file: " + std::strerror(error));
    };
    errno = 0;
    File stream(std::fopen(file.c_str(), "wbx"));
    if (!stream)
        throw failure(errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size())
        throw failure(errno ? errno : EIO);
    // The last buffered bytes are written at the close, where a full disk can refuse them.
    errno = 0;
    if (std::fclose(stream.release()) != 0)
        throw failure(errno ? errno : EIO);
}

void StagingFolder::copy(const std::string &name, const fs::path &source)
{
    errno = 0;
    File in(std::fopen(source.c_str(), "rb"));
    if (!in)
        throw std::runtime_error(source.string() + ": cannot read the file: " + std::strerror(errno));
    const fs::path file = _fileOf(name);
    const auto failure = [&](int error) {
        return std::runtime_error((_target / name).string() + ": cannot write the file: " + std::strerror(error));
    };
    errno = 0;
    File out(std::fopen(file.c_str(), "wbx"));
    if (!out)
        throw failure(errno);
    char buffer[1 << 16];
    for (;;) {
        errno = 0;
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, in.get());
        if (read == 0) {
            if (std::ferror(in.get()))
                throw std::runtime_error(source.string() + ": cannot read the file: " +
                                         std::strerror(errno ? errno : EIO));
            break;
        }
        if (std::fwrite(buffer, 1, read, out.get()) != read)
            throw failure(errno ? errno : EIO);
    }
    errno = 0;
    if (std::fclose(out.release()) != 0)
        throw failure(errno ? errno : EIO);
}

void StagingFolder::commit()
{
    // rename() replaces an empty folder at the target and refuses one with anything in
    // it, so nothing put there since the caller looked is lost.
    std::error_code error;
    fs::rename(_path, _target, error);
    if (error) {
        const std::string reason = error == std::errc::directory_not_empty || error == std::errc::file_exists
                                       ? "it exists and is not empty"
                                       : error.message();
        throw std::runtime_error("Cannot write the folder " + quoted(_target) + ": " + reason);
    }
    _committed = true;
}
