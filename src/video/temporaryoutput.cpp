/*
 * Gives an export a hidden path to write to and puts the result in place at the end. The
 * constructor clears what dead processes left for the same target, then picks and claims a path.
 * commit() renames the result onto its final name, while discard(), which the destructor also
 * calls, deletes it. An empty _temporary marks an object with nothing left to remove, so discard()
 * does nothing after a commit or on a moved-from object.
 */
#include "video/temporaryoutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Whether the process of that id is gone: a process of another user still counts as running.
bool processIsGone(long pid)
{
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does. Zero
    // and negative ids would address process groups, hence the test for pid > 0.
    return pid > 0 && ::kill(pid_t(pid), 0) < 0 && errno == ESRCH;
}

std::string extensionOf(const std::string &name)
{
    return fs::path(name).extension().string();
}

} // namespace

std::string TemporaryOutput::_folder(const std::string &target)
{
    const fs::path folder = fs::path(target).parent_path();
    // A bare file name has no parent path, and an empty path could not be listed by removeStale().
    return folder.empty() ? std::string(".") : folder.string();
}

std::string TemporaryOutput::_hiddenPrefix(const std::string &target, bool sequence)
{
    const std::string name = fs::path(target).filename().string();
    if (!sequence)
        return "." + name + ".";
    // The sequence's name without its frame number field, which must not appear twice in
    // what ffmpeg is given.
    const std::string before = name.substr(0, name.find('%'));
    // "shot%05d.png" gives ".shot-frames.", and "%05d.png" gives ".frames.".
    return "." + (before.empty() ? std::string() : before + "-") + "frames.";
}

TemporaryOutput::TemporaryOutput(const std::string &target, bool sequence, const std::string &stage)
    : _target(target), _sequence(sequence)
{
    removeStale(target, sequence);
    const fs::path folder = _folder(target);
    const std::string hidden = _hiddenPrefix(target, sequence) + std::to_string(::getpid()) + "." + stage;
    if (sequence) {
        _temporary = (folder / hidden).string();
        std::error_code error;
        // A folder left under the same process id and stage would make create_directory() return
        // false, which counts as a failure below.
        fs::remove_all(_temporary, error);
        // Claimed before it is created, so the folder never exists unclaimed.
        _claim = Leftovers::Claim(_temporary);
        if (!fs::create_directory(_temporary, error))
            throw std::runtime_error("Cannot export the video to \"" + target + "\": cannot make the folder \"" +
                                     _temporary + "\": " + error.message());
        _path = (fs::path(_temporary) / fs::path(target).filename()).string();
    } else {
        _temporary = (folder / (hidden + extensionOf(target))).string();
        _claim = Leftovers::Claim(_temporary);
        _path = _temporary;
    }
}

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

TemporaryOutput::TemporaryOutput(TemporaryOutput &&other) noexcept
    : _target(std::move(other._target))
    , _sequence(other._sequence)
    , _temporary(std::exchange(other._temporary, {}))
    , _path(std::move(other._path))
    , _claim(std::move(other._claim))
{
}

TemporaryOutput &TemporaryOutput::operator=(TemporaryOutput &&other) noexcept
{
    if (this != &other) {
        // The temporary held so far would lose its owner once the members are overwritten.
        discard();
        _target = std::move(other._target);
        _sequence = other._sequence;
        _temporary = std::exchange(other._temporary, {});
        _path = std::move(other._path);
        _claim = std::move(other._claim);
    }
    return *this;
}

void TemporaryOutput::discard() noexcept
{
    if (_temporary.empty())
        return;
    std::error_code ignored;
    fs::remove_all(_temporary, ignored);
    _temporary.clear();
    // Released only after the removal, so the claim covers the path until then.
    _claim.release();
}

void TemporaryOutput::commit()
{
    if (_temporary.empty())
        throw std::logic_error("TemporaryOutput::commit without a temporary");
    const std::string prefix = "Cannot export the video to \"" + _target + "\": ";
    if (!_sequence) {
        // Both names lie in the same folder, so the rename stays within one file system and
        // replaces an existing target in one step.
        if (::rename(_temporary.c_str(), _target.c_str()) != 0) {
            // errno and the name are saved first: discard() may change the one and clears the
            // _temporary that the other comes from.
            const int error = errno;
            const std::string name = fs::path(_temporary).filename().string();
            discard();
            throw std::runtime_error(prefix + "cannot rename \"" + name + "\" to it: " + std::strerror(error));
        }
        // The hidden name no longer exists; clearing it keeps the destructor from trying to remove
        // it.
        _temporary.clear();
        _claim.release();
        return;
    }
    // Each image replaces the one of its name alone; an earlier sequence's images past the
    // last one written stay.
    const fs::path folder = _folder(_target);
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(_temporary, error)) {
        const fs::path to = folder / entry.path().filename();
        if (::rename(entry.path().c_str(), to.c_str()) != 0) {
            const int cause = errno;
            discard();
            throw std::runtime_error(prefix + "cannot move \"" + entry.path().filename().string() + "\" to \"" +
                                     to.string() + "\": " + std::strerror(cause));
        }
    }
    // A folder that cannot be opened gives an end iterator, so the loop above is skipped and the
    // error is reported here.
    if (error) {
        discard();
        throw std::runtime_error(prefix + "cannot read the folder \"" + _temporary + "\": " + error.message());
    }
    discard();
}

void TemporaryOutput::removeStale(const std::string &target, bool sequence)
{
    const std::string prefix = _hiddenPrefix(target, sequence);
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(_folder(target), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The process id, then a dot.
        std::size_t end = prefix.size();
        while (end < name.size() && name[end] >= '0' && name[end] <= '9')
            ++end;
        // For ".out.mp4.4711.part.mp4" the prefix is 9 characters long, the digits run from 9 to
        // 12 and end stops at the dot at 13. More than nine digits are refused, so std::stol
        // cannot overflow and the id fits a 32-bit pid_t.
        if (end == prefix.size() || end - prefix.size() > 9 || end >= name.size() || name[end] != '.')
            continue;
        // This process is running, so its own temporaries of another stage are kept.
        if (processIsGone(std::stol(name.substr(prefix.size(), end - prefix.size())))) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}
