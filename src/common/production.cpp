/*
 * Turns a production's folder into the paths and texts a run asks for. The constructor fixes the
 * folder as an absolute path, and later calls look at the disk afresh, so nothing about the files
 * is cached. checkedFile(), music() and icon() test a production's own file against a
 * FolderBoundary before handing out its path, while file() and shader() only join names. problem()
 * returns its finding as text instead of throwing.
 */
#include "common/production.h"

#include "common/folderboundary.h"
#include "common/resourcedirectory.h"

#include <QSettings>
#include <QString>

#include <optional>
#include <stdexcept>

namespace {

std::filesystem::path absoluteFolder(const std::filesystem::path &folder)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(folder, error);
    return (error ? folder : absolute).lexically_normal();
}

std::optional<std::filesystem::path> firstMusic(const std::filesystem::path &folder)
{
    // The first name found wins: with track.mp3 and track.wav both there, the music is track.mp3.
    for (const char *name : Production::MusicNames) {
        std::error_code error;
        // A link to nothing is no music: it is passed over like a missing file.
        if (std::filesystem::exists(folder / name, error))
            return folder / name;
    }
    return std::nullopt;
}

} // namespace

Production::Production(std::filesystem::path folder) : _folder(absoluteFolder(folder))
{
    // "a/b/" normalises to "a/b/"; its name is the last folder's, not empty.
    if (!_folder.has_filename() && _folder.has_parent_path() && _folder != _folder.root_path())
        _folder = _folder.parent_path();
}

Production Production::installed()
{
    return Production(ResourceDirectory::path());
}

bool Production::hasMusic() const
{
    return firstMusic(_folder).has_value();
}

std::filesystem::path Production::checkedFile(const std::string &name) const
{
    FolderBoundary(_folder).require(name, name, FolderBoundary::Missing::Allowed);
    return file(name);
}

std::filesystem::path Production::music() const
{
    if (const auto found = firstMusic(_folder)) {
        // A folder of that name is the music still: what is wrong with it is said as it is read.
        const FolderBoundary boundary(_folder);
        const std::string name = found->filename().string();
        if (const auto fault = boundary.fault(name); fault == FolderBoundary::Fault::Outside)
            throw std::runtime_error(name + " " + boundary.text(fault));
        return *found;
    }
    throw std::runtime_error("No music in " + _folder.string() + ": the production needs one of " +
                             musicNameList() + " there");
}

std::filesystem::path Production::icon() const
{
    std::error_code error;
    // The test follows links, so a link to an icon outside the folder reaches checkedFile() and
    // throws, while a missing icon, a folder or a dead link falls back to the program's.
    if (std::filesystem::is_regular_file(file(IconFile), error))
        return checkedFile(IconFile);
    return programIcon();
}

std::filesystem::path Production::programIcon()
{
    return ResourceDirectory::file(IconFile);
}

std::string Production::title() const
{
    std::error_code error;
    const auto ini = file(SettingsFile);
    // A production.ini that leads outside the folder is not read for a title either; the
    // run that reads it says why.
    if (std::filesystem::is_regular_file(ini, error) &&
        FolderBoundary(_folder).fault(SettingsFile) == FolderBoundary::Fault::None) {
        QSettings settings(QString::fromStdString(ini.string()), QSettings::IniFormat);
        const QString title = settings.value("title").toString().trimmed();
        // A title of blanks is empty once trimmed and gives way to the folder's name.
        if (!title.isEmpty())
            return title.toStdString();
    }
    return _folder.filename().string();
}

std::string Production::problem() const
{
    const std::string named = "The production folder \"" + _folder.string() + "\"";
    std::error_code error;
    const auto status = std::filesystem::status(_folder, error);
    if (!std::filesystem::exists(status))
        return named + " does not exist";
    if (!std::filesystem::is_directory(status))
        return named + " is not a folder";
    // One of the two is enough, and it need only exist: a folder of that name or a link leading
    // outside passes here.
    if (!std::filesystem::exists(shader(), error) && !std::filesystem::exists(file(PassesFile), error))
        return named + " has no shader (" + ShaderFile + " or " + PassesFile + ")";
    return {};
}

std::string Production::musicNameList()
{
    std::string list;
    for (std::size_t i = 0; i < MusicNames.size(); ++i) {
        if (i > 0)
            list += i + 1 == MusicNames.size() ? " or " : ", ";
        list += MusicNames[i];
    }
    return list;
}
