#include "shadertoy/stagingfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // unique_ptr does not call this for a null stream, so a failed open needs no care. The result
    // of the close is lost here, which is why the writers release their stream and close it
    // themselves on success.
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using File = std::unique_ptr<std::FILE, Closer>;

constexpr char Digits[] = "0123456789abcdef";
constexpr std::size_t TailLength = 12;
// Added to a work folder's name until it is locked: no sweep reads such a name.
constexpr const char *Unlocked = ".new";

std::string stagingPrefix(const fs::path &target)
{
    return "." + target.filename().string() + ".importing-";
}

// A name no other run picks: the target's, hidden, with a random tail.
std::string stagingName(const fs::path &target)
{
    std::random_device device;
    std::string tail;
    for (std::size_t i = 0; i < TailLength; ++i)
        tail += Digits[device() % 16];
    return stagingPrefix(target) + tail;
}

bool isStagingName(const std::string &name, const fs::path &target)
{
    const std::string prefix = stagingPrefix(target);
    return name.size() == prefix.size() + TailLength && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of(Digits, prefix.size()) == std::string::npos;
}

int openFolder(const fs::path &folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
    _removeAbandoned();
    // A name that is taken (false without an error) is tried again with another tail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = _target.parent_path() / stagingName(_target);
        if (_makeWork(path, error)) {
            _path = path;
            _claim = Leftovers::Claim(_path);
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
    if (_lock >= 0)
        ::close(_lock);
}

bool StagingFolder::_makeWork(const fs::path &path, std::error_code &error)
{
    fs::path unlocked = path;
    unlocked += Unlocked;
    if (!fs::create_directory(unlocked, error))
        return false;
    const auto undo = [&] {
        const std::error_code cause(errno, std::generic_category());
        if (_lock >= 0)
            ::close(_lock);
        _lock = -1;
        std::error_code ignored;
        fs::remove(unlocked, ignored);
        return cause;
    };
    _lock = openFolder(unlocked);
    if (_lock < 0 || ::flock(_lock, LOCK_EX | LOCK_NB) < 0) {
        error = undo();
        return false;
    }
    // Another run's folder of the same tail would be replaced were it empty: keep it.
    struct stat taken;
    if (::lstat(path.c_str(), &taken) == 0) {
        undo();
        return false;
    }
    if (std::rename(unlocked.c_str(), path.c_str()) < 0) {
        error = undo();
        return false;
    }
    return true;
}

void StagingFolder::_removeAbandoned() const
{
    std::error_code error;
    for (fs::directory_iterator entry(_target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path folder = entry->path();
        if (!isStagingName(folder.filename().string(), _target))
            continue;
        const int lock = openFolder(folder);
        if (lock < 0)
            continue;
        // Its run holds the lock as long as it lives: one we can take is a dead run's.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        ::close(lock);
    }
}

void StagingFolder::_removeWork()
{
    std::error_code ignored;
    if (!_path.empty())
        fs::remove_all(_path, ignored);
    _claim.release();
    // A folder above that is not empty (something else was put there meanwhile) stays.
    for (auto at = _madeAbove.rbegin(); at != _madeAbove.rend(); ++at)
        fs::remove(*at, ignored);
    _madeAbove.clear();
}

fs::path StagingFolder::_fileOf(const std::string &name)
{
    // name has to be relative: joining an absolute path would discard _path and lead outside the
    // work folder.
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
    // Cleared because a failing stdio call need not set errno, and an old value would then give a
    // false reason. Where it stays zero after a failed write or close, EIO stands in.
    errno = 0;
    // The x makes the open fail when the file exists, so writing the same name twice is an error
    // and not an overwrite.
    File stream(std::fopen(file.c_str(), "wbx"));
    if (!stream)
        throw failure(errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size())
        throw failure(errno ? errno : EIO);
    // The last buffered bytes are written at the close, where a full disk can refuse them.
    errno = 0;
    // release() gives up ownership before the close; otherwise Closer would close the same stream
    // a second time.
    if (std::fclose(stream.release()) != 0)
        throw failure(errno ? errno : EIO);
}

void StagingFolder::copy(const std::string &name, const fs::path &source)
{
    errno = 0;
    // Opened before the new file is made, so an unreadable source leaves no empty file behind.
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
        // Zero means either the end or an error, and only ferror() tells them apart. A short read
        // is still written first: 140000 bytes go as 65536, 65536 and 8928, then a zero ends the
        // loop.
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
    _claim.release();
}
