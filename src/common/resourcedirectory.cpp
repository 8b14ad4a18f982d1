/*
 * Finds the directory of the program's data files once and keeps the answer for the whole process.
 * path() searches on its first call, under a mutex, and later calls return the stored path unless
 * setPath() replaces it.
 */
#include "common/resourcedirectory.h"

#include <mutex>

namespace {

std::mutex directoryMutex;
std::filesystem::path chosenDirectory;

std::filesystem::path executableDirectory()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : executable.parent_path();
}

std::filesystem::path findDirectory()
{
    const auto here = executableDirectory();
    const auto beside = here / "resources";
    std::error_code error;
    if (std::filesystem::is_directory(beside, error))
        return beside;
    // From /usr/bin this gives /usr/share/morvelin, the ".." being folded away as text.
    const auto installed = (here / ".." / "share" / "morvelin").lexically_normal();
    if (std::filesystem::is_directory(installed, error))
        return installed;
    // With neither folder present the first candidate is still returned, so later failures name a
    // definite place.
    return beside;
}

} // namespace

std::filesystem::path ResourceDirectory::path()
{
    std::lock_guard lock(directoryMutex);
    if (chosenDirectory.empty())
        chosenDirectory = findDirectory();
    return chosenDirectory;
}

std::filesystem::path ResourceDirectory::file(const std::string &name)
{
    return path() / name;
}

void ResourceDirectory::setPath(const std::filesystem::path &path)
{
    std::lock_guard lock(directoryMutex);
    // An empty path counts as not chosen: the next path() searches again.
    chosenDirectory = path;
}
