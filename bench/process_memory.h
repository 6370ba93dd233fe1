// This process's memory as the system tells it (Linux /proc), for the
// benchmark programs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A figure of /proc/self/status in KiB: "VmRSS:" resident now, "VmHWM:"
// the peak since the last resetPeak(); -1 when the system does not say.
inline long statusKiB(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0) {
            kib = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

// Makes the peak resident memory (VmHWM) the current one.
inline void resetPeak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
