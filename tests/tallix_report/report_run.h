// tallix-report run as a process of its own, in a scratch directory that
// keeps what it wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "spawn_child.h"
#include "test_support.h"

inline pid_t spawnReport(const ScratchDir &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> all = {TALLIX_REPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return SpawnChild(all, "/dev/null", dir.file("run.out"), dir.file("run.err"));
}

struct Crun {
    int status = -1;
    std::string out;
    std::string err;
};

inline Crun runReport(const ScratchDir &dir, const std::vector<std::string> &args)
{
    Crun run;
    const pid_t pid = spawnReport(dir, args);
    if (pid <= 0)
        return run;
    run.status = WaitChild(pid);
    run.out = readBytes(dir.file("run.out"));
    run.err = readBytes(dir.file("run.err"));
    return run;
}
