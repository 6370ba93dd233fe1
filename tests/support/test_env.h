// Environment variables and local time zones set for the length of a test,
// on POSIX and on Windows alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Old memory-model words that windows.h still defines away.
#undef near
#undef far
#else
#include <sys/stat.h>
#endif

#include "zub3/zub_time.h"

// Sets (or with a null value clears) one environment variable, and puts
// back what was there before when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        const char *old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        set(value);
    }
    ~ScopedEnv() { set(m_had ? m_old.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const char *value)
    {
#ifdef _WIN32
        // The C runtime has no empty variable: "" removes it, as null does.
        _putenv_s(m_name.c_str(), value ? value : "");
#else
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
#endif
    }

    std::string m_name;
    bool m_had;
    std::string m_old;
};

// Zones are given as POSIX systems take TZ: a zone name ("Europe/Berlin")
// or a rule ("UTC0", "EST5EDT", "CET-1CEST,M3.5.0,M10.5.0/3").
//
// The Windows C runtime reads only "NAMEh[h][DST]" from TZ, and applies the
// United States' daylight-saving rules to every DST name; rules with dates
// it cannot read. A zone name there stands for the system's own time zone
// (TZ unset), and is available when the system is in that zone; Wine takes
// it from the TZ of the host it runs on.
#ifdef _WIN32
inline bool isSystemZone(const std::string &zone)
{
    // Zone names and the Windows zones that keep the same clock (Wine picks
    // the first of equal ones by name, Windows itself the usual one).
    static const struct {
        const char *name;
        const wchar_t *windowsZone;
    } kZones[] = {
        {"Europe/Berlin", L"W. Europe Standard Time"},
        {"Europe/Berlin", L"Central Europe Standard Time"},
        {"Australia/Sydney", L"AUS Eastern Standard Time"},
    };
    DYNAMIC_TIME_ZONE_INFORMATION info;
    if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID)
        return false;
    for (const auto &z : kZones) {
        if (zone == z.name && std::wstring(info.TimeZoneKeyName) == z.windowsZone)
            return true;
    }
    return false;
}
#endif

#ifdef _WIN32
// "Wine" and its version when the program runs under Wine, else "Windows":
// for a test that has to say what the system it runs on cannot do.
inline std::string windowsSystemName()
{
    using Version = const char *(*)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    FARPROC proc = ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
    if (!proc)
        return "Windows";
    return std::string("Wine ") + reinterpret_cast<Version>(reinterpret_cast<void (*)()>(proc))();
}
#endif

// False for a zone the C library here cannot take, which it would quietly
// replace by UTC or by something else: a test must not pass for the wrong
// reason. *why then says what is missing.
inline bool zoneAvailable(const std::string &zone, std::string *why = nullptr)
{
    const char *missing = nullptr;
#ifdef _WIN32
    if (zone.find(',') != std::string::npos)
        missing = "the Windows C runtime takes no dated rules from TZ";
    else if (zone.find('/') != std::string::npos && !isSystemZone(zone))
        missing = "not the system's time zone, which Wine takes from the host's TZ";
#else
    struct stat st;
    if (zone.find('/') != std::string::npos && zone.find(',') == std::string::npos &&
        ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) != 0)
        missing = "not installed";
#endif
    if (missing && why)
        *why = missing;
    return missing == nullptr;
}

// The local zone for the life of the object; the previous one afterwards.
class ScopedZone {
public:
    explicit ScopedZone(const std::string &zone) : m_tz("TZ", tzValue(zone)) { ZubResetTimeZoneCache(); }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    static const char *tzValue(const std::string &zone)
    {
#ifdef _WIN32
        if (zone.find('/') != std::string::npos)
            return nullptr; // the system's zone
#endif
        return zone.c_str();
    }

    // Members go in reverse order: the caches are dropped once TZ is back.
    struct CacheReset {
        ~CacheReset() { ZubResetTimeZoneCache(); }
    } m_reset;
    ScopedEnv m_tz;
};

// Runs each test of a suite in the zone of its parameter (any type with a
// member tz), and skips it, saying why, where that zone is not available.
template <typename Zone>
class ZoneTest : public testing::TestWithParam<Zone> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!zoneAvailable(this->GetParam().tz, &why))
            GTEST_SKIP() << this->GetParam().tz << ": " << why;
        m_zone.reset(new ScopedZone(this->GetParam().tz));
    }
    void TearDown() override { m_zone.reset(); }

private:
    std::unique_ptr<ScopedZone> m_zone;
};
