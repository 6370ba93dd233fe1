// A time zone for a test's while: the tests of local times set TZ while
// they run.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "zub3/zub_time.h"

// Sets TZ for the life of the object and restores the previous value.
class ScopedZone {
public:
    explicit ScopedZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        ZubResetTimeZoneCache();
    }
    ~ScopedZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        ZubResetTimeZoneCache();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    bool m_had;
    std::string m_old;
};

// glibc quietly falls back to UTC for a zone it cannot find, which would
// make a daylight-saving test pass for the wrong reason.
inline bool zoneInstalled(const std::string &zone)
{
    if (zone.find('/') == std::string::npos || zone.find(',') != std::string::npos)
        return true; // a POSIX rule string or a plain name like "UTC0"
    struct stat st;
    return ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) == 0;
}
