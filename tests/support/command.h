#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Runs programs as the tests and the benchmarks start them: ffmpeg, ffprobe, editors, the
// program itself. Started with posix_spawnp rather than QProcess: the way QProcess starts
// children confuses ThreadSanitizer in the rest of the calling program. A program that
// does not start is an exit code of -1 (run), an exception (check) or a pid of -1 (start).
class Command
{
public:
    struct Output {
        int exitCode = -1;
        std::string text;
    };
    // Where the child's standard streams go; each is inherited where none is given.
    struct Streams {
        std::filesystem::path input;  // read from this file
        int output = -1;              // written to this descriptor
        bool quiet = false;           // standard output and error to /dev/null
    };

    // The program's standard output and exit code (-1 when it could not start or did not
    // exit normally); its standard error goes to the caller's.
    static Output run(std::vector<std::string> words);
    // Runs it to its end; throws std::runtime_error naming it unless it exits with 0.
    static void check(std::vector<std::string> words);
    static void check(std::vector<std::string> words, const Streams &streams);
    // Starts it and returns: its pid, for a caller that watches it and then reaps it. With
    // an environment, the child gets those entries instead of this process's.
    static pid_t start(std::vector<std::string> words, const Streams &streams,
                       const std::vector<std::string> *environment = nullptr);
    // Waits for a started child to end: its exit code, -1 when it did not exit normally or
    // cannot be waited for.
    static int wait(pid_t pid);
};
