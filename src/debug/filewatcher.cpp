#include "debug/filewatcher.h"

#include <QStringList>

#include <sys/stat.h>

FileWatcher::FileWatcher(const std::filesystem::path &file, QObject *parent)
    : QObject(parent)
{
    _quiet.setSingleShot(true);
    _quiet.setInterval(SettleMs);
    connect(&_quiet, &QTimer::timeout, this, &FileWatcher::_settle);
    // The folder tells of renames over the file, deletions and new files; the file
    // itself of writes in place, which the folder does not see.
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatcher::_changed);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::_changed);
    setFiles({file});
}

void FileWatcher::setFiles(const std::vector<std::filesystem::path> &files)
{
    std::map<std::filesystem::path, Stamp> watched;
    for (const auto &file : files) {
        const auto known = _files.find(file);
        watched[file] = known != _files.end() ? known->second : _stamp(file);
    }
    _files = std::move(watched);

    QStringList wanted;
    for (const auto &[file, stamp] : _files) {
        wanted << QString::fromStdString(file.parent_path().string());
        wanted << QString::fromStdString(file.string());
    }
    QStringList gone;
    for (const QString &path : _watcher.files() + _watcher.directories()) {
        if (!wanted.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        _watcher.removePaths(gone);
    for (const auto &[file, stamp] : _files) {
        const QString folder = QString::fromStdString(file.parent_path().string());
        if (!_watcher.directories().contains(folder) && std::filesystem::is_directory(file.parent_path()))
            _watcher.addPath(folder);
    }
    _watchFiles();
}

std::vector<std::filesystem::path> FileWatcher::files() const
{
    std::vector<std::filesystem::path> files;
    for (const auto &[file, stamp] : _files)
        files.push_back(file);
    return files;
}

void FileWatcher::_changed()
{
    // A rename over the file or a deletion ends the watch on it; a new file must be
    // watched at once, or writes to it before the quiet moment would go unseen.
    _watchFiles();
    _quiet.start();
}

// Changes to other files of the folders leave the files' stamps as they were.
void FileWatcher::_settle()
{
    _watchFiles();
    bool changed = false;
    for (auto &[file, last] : _files) {
        const Stamp stamp = _stamp(file);
        if (stamp != last) {
            last = stamp;
            changed = true;
        }
    }
    if (changed)
        emit settled();
}

FileWatcher::Stamp FileWatcher::_stamp(const std::filesystem::path &file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    return {true, std::uintmax_t(status.st_size),
            std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, std::uint64_t(status.st_ino)};
}

void FileWatcher::_watchFiles()
{
    const QStringList watched = _watcher.files();
    for (const auto &[file, stamp] : _files) {
        const QString path = QString::fromStdString(file.string());
        if (!watched.contains(path) && std::filesystem::exists(file))
            _watcher.addPath(path);
    }
}
