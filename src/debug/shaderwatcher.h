#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>

// Tells when a file has been saved anew, whichever way the editor saved it: written in
// place, truncated and written, or written to a temporary file renamed over it (which
// ends the watch on the old file). It watches the file and its folder, and reports once
// the file has settled, a short quiet moment after the last change, so that a file still
// being written is never read half-way. A file deleted is reported too (the reader then
// says it is missing), and reported again when it comes back.
class ShaderWatcher : public QObject
{
    Q_OBJECT

public:
    // Long enough for an editor's truncate and write, or write and rename, to be seen as one.
    static constexpr int SettleMs = 20;

    explicit ShaderWatcher(const std::filesystem::path &file, QObject *parent = nullptr);

signals:
    // The file has changed (or gone, or come back) and been quiet for SettleMs.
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
    Stamp _stamp() const;
    void _watchFile();

    std::filesystem::path _file;
    QFileSystemWatcher _watcher;
    QTimer _quiet;
    Stamp _last;
};
