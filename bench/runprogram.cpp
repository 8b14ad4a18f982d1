/*
 * Starts a child process, found through PATH when its name has no slash, and blocks until it ends,
 * with the redirections queued as file actions that apply in the child alone and leave the
 * caller's descriptors as they were.
 */
#include "runprogram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char **environ;

void runProgram(std::vector<std::string> words, const std::filesystem::path &input, int output)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    // The argument list must end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself.
    if (error != 0)
        throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(words[0] + " failed");
}
