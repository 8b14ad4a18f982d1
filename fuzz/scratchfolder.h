#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

// A folder of the fuzzing process's own under the system's temporary folder, for the
// readers that take a path: made on first use, removed when the process ends normally.
// A reproducer run leaves it behind only when it crashes.
class ScratchFolder
{
public:
    static const std::filesystem::path &path()
    {
        // Never destroyed, so that the handler at exit, registered before it is made, still
        // finds it.
        static const std::filesystem::path *folder = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "morvelin-fuzz-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a scratch folder under " + pattern);
            std::atexit([] { std::error_code ignored; std::filesystem::remove_all(path(), ignored); });
            return new std::filesystem::path(pattern);
        }();
        return *folder;
    }

    // Empties the folder, keeping it.
    static void clear()
    {
        for (const auto &entry : std::filesystem::directory_iterator(path()))
            std::filesystem::remove_all(entry.path());
    }

    // Writes bytes to name (relative, its folders made), replacing what was there.
    static std::filesystem::path write(const std::filesystem::path &name, std::string_view bytes)
    {
        const std::filesystem::path file = path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), std::streamsize(bytes.size()));
        if (!stream)
            throw std::runtime_error("cannot write " + file.string());
        return file;
    }
};

// Stops the run with a message when something that must hold does not: libFuzzer keeps
// the input as a crash.
#define FUZZ_ASSERT(condition)                                                                   \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "fuzz assertion failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)
