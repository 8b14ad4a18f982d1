/*
 * Mounts a tmpfs through the system's mount command, pads it with a filler file on request and
 * unmounts it at the end, if the mount succeeded.
 */
#include "support/smallfilesystem.h"

#include "support/command.h"

#include <sys/statvfs.h>

#include <fstream>
#include <vector>

namespace {

int quietly(const std::vector<std::string> &words)
{
    Command::Streams quiet;
    quiet.quiet = true;
    const pid_t pid = Command::start(words, quiet);
    // A command that could not be started gives -1, which the constructor treats like a refused
    // mount.
    return pid > 0 ? Command::wait(pid) : -1;
}

} // namespace

SmallFilesystem::SmallFilesystem(const std::filesystem::path &where, const std::string &size) : _where(where)
{
    std::filesystem::create_directories(where);
    _mounted = quietly({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", where.string()}) == 0;
}

SmallFilesystem::~SmallFilesystem()
{
    // The lazy unmount succeeds even while a file there is still open.
    if (_mounted)
        quietly({"umount", "-l", _where.string()});
}

void SmallFilesystem::leaveFree(std::size_t free) const
{
    struct statvfs space {};
    if (::statvfs(_where.c_str(), &space) != 0)
        return;
    // With 64 blocks of 4096 bytes, 262144 are available; to leave 100000 free, the filler takes
    // 162144.
    const std::size_t available = std::size_t(space.f_bavail) * space.f_frsize;
    if (available <= free)
        return;
    std::ofstream filler(_where / "filler", std::ios::binary);
    const std::vector<char> block(available - free, 'x');
    filler.write(block.data(), std::streamsize(block.size()));
}
