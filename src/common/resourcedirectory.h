#pragma once

// What every subsystem shares and none owns: where the data files are, forms loaded
// from there, a file read whole, a text's lines, numbers as text, the message of an
// exception, the UTF-8 fact the text code needs.

#include <filesystem>
#include <string>

// Where the program's data files live. The rule: the folder "resources" beside the
// executable (the build tree, or a copy of the program beside other data); failing
// that, "../share/morvelin" from the executable (an installed program).
class ResourceDirectory
{
public:
    static std::filesystem::path path();
    // A file of the resource directory, by its name relative to it.
    static std::filesystem::path file(const std::string &name);
    // Tests of the library point it somewhere else; the program never does.
    static void setPath(const std::filesystem::path &path);
};
