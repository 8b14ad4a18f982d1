#include "tone.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

extern char **environ;

// ffmpeg is started with posix_spawnp rather than QProcess: after a QProcess has run,
// ThreadSanitizer reports false races in the threaded tests that use these tones.
std::filesystem::path Tone::make(const std::filesystem::path &file, double seconds, double frequency)
{
    std::filesystem::create_directories(file.parent_path());
    std::ostringstream source;
    source << "sine=frequency=" << frequency << ":sample_rate=44100:duration=" << seconds;
    std::vector<std::string> arguments{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source.str(),
                                       "-ac", "2", "-b:a", "192k", file.string()};
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ);
    int status = -1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    EXPECT_TRUE(spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ffmpeg could not make " << file;
    return file;
}
