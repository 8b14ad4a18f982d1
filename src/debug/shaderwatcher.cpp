#include "debug/shaderwatcher.h"

#include <sys/stat.h>

ShaderWatcher::ShaderWatcher(const std::filesystem::path &file, QObject *parent)
    : QObject(parent)
    , _file(file)
{
    _quiet.setSingleShot(true);
    _quiet.setInterval(SettleMs);
    connect(&_quiet, &QTimer::timeout, this, &ShaderWatcher::_settle);
    // The folder tells of renames over the file, deletions and new files; the file
    // itself of writes in place, which the folder does not see.
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &ShaderWatcher::_changed);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &ShaderWatcher::_changed);
    _watcher.addPath(QString::fromStdString(_file.parent_path().string()));
    _watchFile();
    _last = _stamp();
}

void ShaderWatcher::_changed()
{
    // A rename over the file or a deletion ends the watch on it; a new file must be
    // watched at once, or writes to it before the quiet moment would go unseen.
    _watchFile();
    _quiet.start();
}

// Changes to other files of the folder leave the file's stamp as it was.
void ShaderWatcher::_settle()
{
    _watchFile();
    const Stamp stamp = _stamp();
    if (stamp == _last)
        return;
    _last = stamp;
    emit settled();
}

ShaderWatcher::Stamp ShaderWatcher::_stamp() const
{
    struct stat status {};
    if (::stat(_file.c_str(), &status) != 0)
        return {};
    return {true, std::uintmax_t(status.st_size),
            std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, std::uint64_t(status.st_ino)};
}

void ShaderWatcher::_watchFile()
{
    const QString path = QString::fromStdString(_file.string());
    if (!_watcher.files().contains(path) && std::filesystem::exists(_file))
        _watcher.addPath(path);
}
