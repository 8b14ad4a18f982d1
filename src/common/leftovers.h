#pragma once

#include <filesystem>

// The files and folders this process is making that must not outlive it: an export's
// output under its temporary name, an import's staging folder. Their owners remove them
// on every ordinary ending (RAII); this list is for the ending that cannot unwind, when
// a signal ends the run while the render thread is held in the driver and the main
// thread exits without joining it. Then removeAll() takes every claimed path away.
//
// A claim lives as long as its owner's work: it is dropped (the path left alone) when the
// owner has renamed the work into place or removed it itself.
class Leftovers
{
public:
    class Claim
    {
    public:
        Claim() = default;
        explicit Claim(std::filesystem::path path);
        ~Claim();
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&other) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

        // Stops claiming the path: it is the owner's again, kept or removed.
        void release();
        const std::filesystem::path &path() const { return _path; }

    private:
        std::filesystem::path _path;
    };

    // Removes every path still claimed (folders with what they hold). For the last moments
    // of the process: it never throws, and a path that cannot be removed is left.
    static void removeAll() noexcept;
    // How many paths are claimed now.
    static std::size_t count();
};
