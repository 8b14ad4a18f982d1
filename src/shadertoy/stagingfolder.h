#pragma once

#include "common/leftovers.h"

#include <filesystem>
#include <string>
#include <vector>

// A folder written beside the place it is meant for and renamed there once complete, so
// that the folder appears whole or not at all: a run that fails halfway, or is killed,
// leaves no half-written production under the name asked for. Until commit() the work is
// a hidden folder beside the target; the destructor removes it, with any folders above
// the target that the constructor had to make, unless it was committed.
//
// Every file is created anew (never one that was there), so it takes the user's umask.
//
// The work folder is claimed in Leftovers while it is ours, so that a run ended without
// unwinding takes it away too. One that outlives its run all the same (the run was
// killed outright) is known by its lock: the folder holds an flock for as long as its
// run lives, taken before it gets its name, and the next StagingFolder for the same
// target removes every work folder of that target whose lock it can take.
class StagingFolder
{
public:
    // Makes the missing folders above target and the hidden folder beside it. Throws
    // std::runtime_error naming target and the system's reason when they cannot be made.
    explicit StagingFolder(std::filesystem::path target);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // Where the files go until commit().
    const std::filesystem::path &path() const { return _path; }
    const std::filesystem::path &target() const { return _target; }

    // A new file at name (relative; its folders are made), with these bytes. Throws
    // std::runtime_error naming the file under the target's name and the system's reason.
    void write(const std::string &name, const std::string &bytes);
    // A new file at name with the bytes of source; throws naming the one that failed.
    void copy(const std::string &name, const std::filesystem::path &source);

    // Renames the folder to the target, which may exist as an empty folder and is then
    // replaced. Throws std::runtime_error naming the target when it cannot, as when
    // something has been put there meanwhile; the work is then removed as without commit().
    void commit();

private:
    std::filesystem::path _fileOf(const std::string &name);
    void _removeWork();
    // Removes the work folders of runs of this target that have ended.
    void _removeAbandoned() const;
    // Makes the work folder under a name no run's sweep reads, locks it, then names it.
    bool _makeWork(const std::filesystem::path &path, std::error_code &error);

    std::filesystem::path _target;
    std::filesystem::path _path;
    // Folders above the target made by the constructor, outermost first.
    std::vector<std::filesystem::path> _madeAbove;
    bool _committed = false;
    // The open work folder, whose flock says that its run lives; -1 once it is gone.
    int _lock = -1;
    Leftovers::Claim _claim;
};
