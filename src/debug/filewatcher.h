#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

// Tells when a file has been saved anew, whichever way the editor saved it: written in
// place, truncated and written, or written to a temporary file renamed over it (which
// ends the watch on the old file). It watches the file and its folder, and reports once
// the file has settled, a short quiet moment after the last change, so that a file still
// being written is never read half-way. A file deleted is reported too (the reader then
// says it is missing), and reported again when it comes back. It may watch several files
// (a shader and the files it includes), each as the one file above.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    // Long enough for an editor's truncate and write, or write and rename, to be seen as one.
    static constexpr int SettleMs = 20;

    explicit FileWatcher(const std::filesystem::path &file, QObject *parent = nullptr);

    // Watches these files from now on instead: a change to any reports. A file watched
    // before keeps the state it was last seen in, so a save since then is not missed.
    void setFiles(const std::vector<std::filesystem::path> &files);
    std::vector<std::filesystem::path> files() const;

signals:
    // A file has changed (or gone, or come back) and been quiet for SettleMs.
    void settled();

private:
    // What tells one save from another without reading the file.
    struct Stamp
    {
        bool exists = false;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;   // nanoseconds
        std::uint64_t inode = 0;
        bool operator==(const Stamp &) const = default;
    };

    void _changed();
    void _settle();
    static Stamp _stamp(const std::filesystem::path &file);
    void _watchFiles();

    QFileSystemWatcher _watcher;
    QTimer _quiet;
    // Each file watched, with the state it was last seen in.
    std::map<std::filesystem::path, Stamp> _files;
};
