// The progress line of a long command: on standard error, only when that
// is a terminal and the work has taken over a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Creport_progress {
public:
    // Shown on err when shown is true (ReportProgressWanted for stderr).
    Creport_progress(FILE *err, bool shown);
    ~Creport_progress();
    Creport_progress(const Creport_progress &) = delete;
    Creport_progress &operator=(const Creport_progress &) = delete;

    // A file is about to be read.
    void file(const std::string &name);
    // done of total bytes of it (total 0: unknown); records so far.
    void reach(uint64_t done, uint64_t total, int64_t records);
    // Takes the line away; also at destruction.
    void end();

private:
    FILE *m_err;
    bool m_shown;
    bool m_drawn = false;
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

// True when standard error is a terminal.
bool ReportProgressWanted();
