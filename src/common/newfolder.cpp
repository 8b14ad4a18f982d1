/*
 * Throws unless the folder is missing or is a directory without entries; it only looks, and
 * creates nothing.
 */
#include "common/newfolder.h"

#include <stdexcept>

namespace fs = std::filesystem;

void requireNewOrEmptyFolder(const fs::path &folder, const std::string &who)
{
    const std::string quoted = "\"" + folder.string() + "\"";
    const std::string wanted = ": " + who + " needs a new or empty folder";
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (!fs::exists(status))
        return;
    if (!fs::is_directory(status))
        throw std::runtime_error(quoted + " exists and is not a folder" + wanted);
    const fs::directory_iterator entries(folder, error);
    if (error)
        throw std::runtime_error("Cannot read the folder " + quoted + ": " + error.message());
    // An iterator equal to the default-made one has no entries; hidden files count, so a folder
    // holding only .git is refused.
    if (entries != fs::directory_iterator())
        throw std::runtime_error("The folder " + quoted + " exists and is not empty" + wanted);
}
