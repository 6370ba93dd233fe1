// A time zone for a test's while (ScopedZone, in test_env.h), and whether a
// zone is there to be set.
#pragma once

#include <string>

#include "test_env.h"

// glibc quietly falls back to UTC for a zone it cannot find, which would
// make a daylight-saving test pass for the wrong reason.
inline bool zoneInstalled(const std::string &zone)
{
    return zoneAvailable(zone);
}
