#pragma once

#include <filesystem>
#include <string>

// A tmpfs of a given size mounted at a folder for as long as the object lives, where a
// disk fills up for real (no /dev/full link, which an output renamed into place would
// replace). mounted() is false where the machine refuses the mount (not root, a
// container without the capability): the caller skips, saying why.
class SmallFilesystem
{
public:
    // size as mount takes it: "256k", "1m".
    SmallFilesystem(const std::filesystem::path &where, const std::string &size);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool mounted() const { return _mounted; }
    // Fills it up to leave about free bytes, with one file named filler.
    void leaveFree(std::size_t free) const;

private:
    std::filesystem::path _where;
    bool _mounted = false;
};
