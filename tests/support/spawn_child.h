// Starting a program for a test, its standard streams on files, and
// waiting for its exit status (POSIX only).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

// Starts args[0] (a path) with args, standard input from in, output to out
// and errors to err (appended to when append, else truncated; out and err
// may be one file), in env; 0 when it could not be started.
inline pid_t SpawnChild(std::vector<std::string> args, const std::string &in, const std::string &out,
                        const std::string &err, bool append = false, char *const *env = environ)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int mode = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), mode, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), mode, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for pid: its exit status, or 128 + the signal that ended it.
inline int WaitChild(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
