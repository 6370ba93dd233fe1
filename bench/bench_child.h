// Running a program as a child for the benchmark programs: its wall time
// and peak memory, the median of several runs, and how busy the machine
// was meanwhile.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

inline double nowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs argv with stdin from stdinPath (or /dev/null), collects stdout, sends
// stderr to stderrPath; gives the exit status (-1 when it did not exit),
// the wall time and the child's peak resident memory.
inline int runChild(const std::vector<std::string> &argv, const std::string &stdinPath, const std::string &stderrPath,
             std::string &out, double &seconds, long &maxrssKiB)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const double t0 = nowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(fds[1], 1);
        dup2(err, 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    seconds = nowSeconds() - t0;
    maxrssKiB = usage.ru_maxrss;
    if (waited != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The load average of the last 1, 5 and 15 minutes.
inline std::string loadAverage()
{
    FILE *f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "?";
    char buf[128] = {};
    if (!std::fgets(buf, sizeof buf, f))
        buf[0] = '\0';
    std::fclose(f);
    std::string s(buf);
    // The three averages only.
    size_t cut = 0;
    for (int spaces = 0; cut < s.size() && spaces < 3; ++cut)
        spaces += s[cut] == ' ';
    return s.substr(0, cut ? cut - 1 : 0);
}

// The options the benchmark programs share: --runs N, --records N (at
// least 1000) and --workdir DIR. True when argv[i] is one of them; i is
// then at its value.
inline bool benchOption(int argc, char **argv, int &i, int &runs, long &records, std::string &workdir)
{
    const std::string a = argv[i];
    if (i + 1 >= argc)
        return false;
    if (a == "--runs")
        runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--records")
        records = std::max(1000L, std::atol(argv[++i]));
    else if (a == "--workdir")
        workdir = argv[++i];
    else
        return false;
    return true;
}
