#pragma once

#include "common/leftovers.h"

#include <string>

// An export's output while it is being made: ffmpeg writes beside the target under a
// hidden name that carries this process's id ("dir/.out.mp4.4711.part.mp4", the target's
// extension kept so that ffmpeg picks the same muxer), and only a whole file is renamed
// into place, so a failed export leaves the file that was there byte for byte. An image
// sequence is written into a hidden staging folder beside its images
// ("frames/.shot-frames.4711.part/shot%05d.png") whose files are moved onto their final
// names when the export ends in order; a failed one removes the folder and leaves every
// earlier image. While it exists the temporary path is claimed (Leftovers), so a run
// that ends without unwinding still removes it; one left by a killed run (its process
// gone) is removed by the next export into the same name.
class TemporaryOutput
{
public:
    // target is the output's name as given (for a sequence, its %d pattern); stage tells
    // two temporaries of one export apart ("part", "cut").
    TemporaryOutput(const std::string &target, bool sequence, const std::string &stage = "part");
    // Removes the temporary unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(TemporaryOutput &&other) noexcept;
    TemporaryOutput &operator=(TemporaryOutput &&other) noexcept;
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    const std::string &target() const { return _target; }
    // The name ffmpeg writes: the hidden file, or the pattern inside the staging folder.
    const std::string &path() const { return _path; }

    // Renames the file into place (for a sequence, moves each file of the staging folder
    // onto its name beside the target and removes the folder). Throws std::runtime_error
    // naming the target and the cause; the temporary is removed then.
    void commit();
    // Removes the temporary now.
    void discard() noexcept;

    // The temporaries of exports into target by processes that no longer run, removed.
    static void removeStale(const std::string &target, bool sequence);

private:
    // What the hidden names of target begin with (".out.mp4."), and the folder they lie in.
    static std::string _hiddenPrefix(const std::string &target, bool sequence);
    static std::string _folder(const std::string &target);

    std::string _target;
    bool _sequence = false;
    // The hidden file or the staging folder; empty once committed or removed.
    std::string _temporary;
    std::string _path;
    Leftovers::Claim _claim;
};
