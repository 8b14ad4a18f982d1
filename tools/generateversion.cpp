// The packaging step's helper: freezes the checkout's version text into the
// "generated_version" file of an installed resource folder, so that a copy without
// the repository still names its build.
//
//   morvelin-version-module <folder> [<resource folder>]
//
// The version is found the way the program finds it, from the resource folder; the
// second argument names the one to start from (the source tree's, when the build
// tree lies outside the checkout).

#include "common/resourcedirectory.h"
#include "app/version.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: " << argv[0] << " <folder> [<resource folder>]\n";
        return 2;
    }
    try {
        if (argc == 3)
            ResourceDirectory::setPath(argv[2]);
        Version version;
        version.generateVersionModule(argv[1]);
        std::cout << (std::filesystem::path(argv[1]) / Version::VersionModuleName).string() << " written\n";
    } catch (const std::exception &error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
