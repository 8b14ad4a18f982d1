/*
 * Starts child processes through one helper, spawn, which turns the words and streams into a
 * posix_spawnp call. run adds a pipe and collects the output, start hands the pid back at once,
 * and check is start followed by wait with failures thrown as exceptions. A pid from start has to
 * be passed to wait, or the ended child stays a zombie.
 */
#include "support/command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char **environ;

namespace {

// The pointers borrow the strings' own buffers, so words must outlive the result and stay
// unchanged; the closing null ends the array as exec expects.
std::vector<char *> pointersTo(std::vector<std::string> &words)
{
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(std::vector<std::string> &words, const Command::Streams &streams, int captureOutput,
            const std::vector<std::string> *environment)
{
    if (words.empty())
        return -1;
    std::vector<char *> argv = pointersTo(words);
    std::vector<std::string> entries = environment ? *environment : std::vector<std::string>{};
    std::vector<char *> envp = pointersTo(entries);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY, 0);
    if (streams.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in the order they were added, so an output given together with quiet
    // replaces /dev/null for standard output, while standard error stays silenced.
    if (streams.output >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
    if (captureOutput >= 0)
        posix_spawn_file_actions_adddup2(&actions, captureOutput, STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno, so it is copied there for check's
    // message.
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                     environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

} // namespace

Command::Output Command::run(std::vector<std::string> words)
{
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the child; the duplicate made as its standard
    // output does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) < 0)
        return {};
    const pid_t pid = spawn(words, {}, ends[1], nullptr);
    ::close(ends[1]);
    Output result;
    if (pid > 0) {
        char chunk[65536];
        ssize_t count;
        // A count of 0 comes once no write end is open, which is why the parent closed its own
        // above.
        while ((count = ::read(ends[0], chunk, sizeof chunk)) != 0) {
            if (count > 0)
                result.text.append(chunk, std::size_t(count));
            else if (errno != EINTR)
                break;
        }
        // Reaped only after the pipe is drained: a child blocked on a full pipe would never end.
        result.exitCode = wait(pid);
    }
    ::close(ends[0]);
    return result;
}

void Command::check(std::vector<std::string> words)
{
    check(std::move(words), Streams());
}

void Command::check(std::vector<std::string> words, const Streams &streams)
{
    // Taken before words is moved from.
    const std::string name = words.empty() ? std::string("(nothing)") : words.front();
    const pid_t pid = start(std::move(words), streams);
    if (pid < 0)
        throw std::runtime_error("cannot start " + name + ": " + std::strerror(errno));
    const int code = wait(pid);
    if (code != 0)
        throw std::runtime_error(name + " failed (exit code " + std::to_string(code) + ")");
}

pid_t Command::start(std::vector<std::string> words, const Streams &streams,
                     const std::vector<std::string> *environment)
{
    return spawn(words, streams, -1, environment);
}

int Command::wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
