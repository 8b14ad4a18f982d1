#pragma once

#include <string>
#include <vector>

// Runs a program to its end, as tests run ffmpeg and ffprobe. Started with posix_spawnp
// rather than QProcess: the way QProcess starts children confuses ThreadSanitizer in the
// rest of the test program.
class Command
{
public:
    struct Output {
        int exitCode = -1;
        std::string text;
    };

    // The program's standard output and exit code (-1 when it could not start or did not
    // exit normally); its standard error goes to the test's log.
    static Output run(std::vector<std::string> words);
};
