#pragma once

#include <filesystem>
#include <string>

// The production folder as the bound of what a run reads. Every file the production names
// (a shader and what it includes, passes.ini and its passes' shaders and images, the
// music, the images of graphics.frag, sync.rocket, production.ini, the icon) is read only
// when, every symbolic link on its way followed, it lies in the folder: a link that leads
// outside is refused with the same words an include that does so gets. The folder itself
// is taken with its own links followed, so that a production reached through one (a
// ~/demos that is a link) is whole, and a link inside it to another of its files is read.
class FolderBoundary
{
public:
    // What may be wrong with a file the production names; Missing is also a pipe or a
    // device in its place, which is no file either.
    enum class Fault { None, Outside, Folder, Missing };
    // Whether a file that is not there is a fault, or the reader's to tell (an optional
    // file, or one whose reader names the system's reason).
    enum class Missing { Fault, Allowed };

    explicit FolderBoundary(const std::filesystem::path &folder);

    // Absolute, its links followed.
    const std::filesystem::path &folder() const { return _folder; }
    // file (relative to the folder, or absolute) with its links followed, as far as it exists.
    std::filesystem::path resolved(const std::filesystem::path &file) const;
    Fault fault(const std::filesystem::path &file) const;
    // What is wrong, to follow the file's name: "leads outside the production folder
    // /home/me/demo", "is a folder, not a file" or "does not exist"; empty for None.
    std::string text(Fault fault) const;
    // Throws std::runtime_error "NAME TEXT" when file has a fault (a missing one only when
    // missing says so).
    void require(const std::filesystem::path &file, const std::string &name, Missing missing) const;

private:
    std::filesystem::path _given;
    std::filesystem::path _folder;
};
