/*
 * Decides whether a file a production names lies in its folder, by comparing paths whose links
 * have been followed on both sides. The constructor keeps the folder twice: as given, to join
 * relative names to, and resolved, to measure against. fault() resolves the file, then tests its
 * place first and its kind second; require() turns the result into an exception worded by text().
 */
#include "common/folderboundary.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

fs::path absoluteOf(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

fs::path canonicalOf(const fs::path &path)
{
    // weakly_canonical follows links through the part that exists and appends the rest, so a
    // missing file still gets a place to judge.
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error || canonical.empty() ? absoluteOf(path) : canonical;
}

} // namespace

FolderBoundary::FolderBoundary(const fs::path &folder)
    : _given(absoluteOf(folder))
    , _folder(canonicalOf(_given))
{
    // "a/b/" stays "a/b/" once normal: the trailing separator would make every file look outside.
    if (!_folder.has_filename() && _folder.has_parent_path() && _folder != _folder.root_path())
        _folder = _folder.parent_path();
}

fs::path FolderBoundary::resolved(const fs::path &file) const
{
    return canonicalOf(file.is_absolute() ? file : _given / file);
}

FolderBoundary::Fault FolderBoundary::fault(const fs::path &file) const
{
    const fs::path target = resolved(file);
    // With the folder /home/me/demo, ../x.png gives ../x.png and is outside, while img/x.png stays
    // inside; paths with no common root give an empty result.
    const fs::path relative = target.lexically_relative(_folder);
    if (relative.empty() || *relative.begin() == "..")
        return Fault::Outside;
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (fs::is_directory(status))
        return Fault::Folder;
    // A pipe or a device is no file a production names: its reader would wait on it.
    if (!fs::is_regular_file(status))
        return Fault::Missing;
    return Fault::None;
}

std::string FolderBoundary::text(Fault fault) const
{
    switch (fault) {
    case Fault::None:
        return {};
    case Fault::Outside:
        return "leads outside the production folder " + _folder.string();
    case Fault::Folder:
        return "is a folder, not a file";
    case Fault::Missing:
        return "does not exist";
    }
    return {};
}

void FolderBoundary::require(const fs::path &file, const std::string &name, Missing missing) const
{
    const Fault found = fault(file);
    if (found == Fault::None || (found == Fault::Missing && missing == Missing::Allowed))
        return;
    throw std::runtime_error(name + " " + text(found));
}
