// Date-time text: exact texts at the edges that matter, malformed input, and
// round trips over tables and a seeded sweep in zones with daylight saving.
// The C library's own localtime_r serves as the independent reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

const int64_t kI64Min = std::numeric_limits<int64_t>::min();
const int64_t kI64Max = std::numeric_limits<int64_t>::max();

std::string format(int64_t ts)
{
    Czub_tmp_str out;
    EXPECT_EQ(ZubGetDateTimeStr(ts, out), ERR_OK) << ts;
    return out.c_str();
}

// Reference: the C library's wall-clock text and offset of ts; empty where
// it gives none.
std::string referenceWall(int64_t ts, long *offset = nullptr)
{
    struct tm tm;
#ifdef _WIN32
    // The Windows runtime converts only the years 1970 to 3000.
    const __time64_t t = ts;
    if (_localtime64_s(&tm, &t) != 0)
        return std::string();
    if (offset != nullptr) {
        struct tm asUtc = tm;
        *offset = static_cast<long>(_mkgmtime64(&asUtc) - t);
    }
#else
    time_t t = static_cast<time_t>(ts);
    if (localtime_r(&t, &tm) == nullptr)
        return std::string();
    if (offset != nullptr)
        *offset = tm.tm_gmtoff;
#endif
    // Not strftime: its %Y does not pad years below 1000 to four digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// True when some other instant shows the same wall clock; daylight saving in
// the tested zones moves the clock by half an hour, an hour or two.
bool referenceRepeated(int64_t ts)
{
    const std::string wall = referenceWall(ts);
    for (int64_t d : {1800, 3600, 7200}) {
        if (referenceWall(ts - d) == wall || referenceWall(ts + d) == wall)
            return true;
    }
    return false;
}

// Every text must come back to its time, fit a CSV field and the readers'
// 24-character limit.
void expectRoundTrip(int64_t ts, const std::string &text)
{
    EXPECT_LE(text.size(), 24u) << ts << " " << text;
    EXPECT_EQ(text.find_first_of(",\""), std::string::npos) << ts << " " << text;
    ZubTimestamp back = ts ^ 0x5a5a;
    EXPECT_EQ(ZubStrToDateTime(text.c_str(), back), ERR_OK) << ts << " " << text;
    EXPECT_EQ(back, ts) << text;
}

// Full check of one time against the reference: the wall-clock text, the
// offset exactly where the wall clock repeats, and the round trip.
void expectMatchesReference(int64_t ts)
{
    const std::string text = format(ts);
    expectRoundTrip(ts, text);
    if (text[0] == '@') {
        // Only for years outside 1..9999 or a repeated wall clock whose
        // offset is not whole minutes.
        long off = 0;
        const std::string wall = referenceWall(ts, &off);
        const bool outside = wall.size() != 19 || wall < "0001" || wall > "9999-12-31 23:59:59";
        EXPECT_TRUE(outside || (off % 60 != 0 && referenceRepeated(ts))) << ts << " " << text;
        return;
    }
#ifdef _WIN32
    if (referenceWall(ts).empty())
        return; // no reference outside the years 1970 to 3000: the round trip must do
#endif
    EXPECT_EQ(text.substr(0, 19), referenceWall(ts)) << ts;
    EXPECT_EQ(text.size() == 24, referenceRepeated(ts)) << ts << " " << text;
}

// ----------------------------------------------------------- exact texts

struct KnownText {
    const char *name;
    const char *zone;
    int64_t ts;
    const char *text;
};

// Berlin, 2023: the clock goes 02:00 -> 03:00 at 01:00 UTC on 26 March and
// 03:00 -> 02:00 at 01:00 UTC on 29 October.
const KnownText kKnownTexts[] = {
    {"utc epoch", "UTC0", 0, "1970-01-01 00:00:00"},
    {"utc before epoch", "UTC0", -1, "1969-12-31 23:59:59"},
    {"utc unsigned max", "UTC0", 4294967295LL, "2106-02-07 06:28:15"},
    {"utc leap day", "UTC0", 951782400LL, "2000-02-29 00:00:00"},
    {"utc first second of year 1", "UTC0", -62135596800LL, "0001-01-01 00:00:00"},
    {"utc year 0", "UTC0", -62135596801LL, "@-62135596801"},
    {"utc last second of year 9999", "UTC0", 253402300799LL, "9999-12-31 23:59:59"},
    {"utc year 10000", "UTC0", 253402300800LL, "@253402300800"},
    {"utc int64 min", "UTC0", kI64Min, "@-9223372036854775808"},
    {"utc int64 max", "UTC0", kI64Max, "@9223372036854775807"},

    {"berlin epoch", "Europe/Berlin", 0, "1970-01-01 01:00:00"},
    {"berlin summer", "Europe/Berlin", 1688169600LL, "2023-07-01 02:00:00"},
    {"berlin before repeat", "Europe/Berlin", 1698537599LL, "2023-10-29 01:59:59"},
    {"berlin repeat 1st start", "Europe/Berlin", 1698537600LL, "2023-10-29 02:00:00+0200"},
    {"berlin repeat 1st end", "Europe/Berlin", 1698541199LL, "2023-10-29 02:59:59+0200"},
    {"berlin repeat 2nd start", "Europe/Berlin", 1698541200LL, "2023-10-29 02:00:00+0100"},
    {"berlin repeat 2nd end", "Europe/Berlin", 1698544799LL, "2023-10-29 02:59:59+0100"},
    {"berlin after repeat", "Europe/Berlin", 1698544800LL, "2023-10-29 03:00:00"},
    {"berlin before gap", "Europe/Berlin", 1679792399LL, "2023-03-26 01:59:59"},
    {"berlin after gap", "Europe/Berlin", 1679792400LL, "2023-03-26 03:00:00"},

    {"posix rule repeat 1st", "CET-1CEST,M3.5.0,M10.5.0/3", 1698539400LL, "2023-10-29 02:30:00+0200"},
    {"posix rule repeat 2nd", "CET-1CEST,M3.5.0,M10.5.0/3", 1698543000LL, "2023-10-29 02:30:00+0100"},
    {"posix rule after gap", "CET-1CEST,M3.5.0,M10.5.0/3", 1679792400LL, "2023-03-26 03:00:00"},

    // Lord Howe turns back half an hour: 02:00 +1100 -> 01:30 +1030.
    {"lord howe before repeat", "Australia/Lord_Howe", 1680359399LL, "2023-04-02 01:29:59"},
    {"lord howe repeat 1st", "Australia/Lord_Howe", 1680359400LL, "2023-04-02 01:30:00+1100"},
    {"lord howe repeat 2nd", "Australia/Lord_Howe", 1680361200LL, "2023-04-02 01:30:00+1030"},
    {"lord howe after repeat", "Australia/Lord_Howe", 1680363000LL, "2023-04-02 02:00:00"},

    // New York left local mean time (-4:56:02) for -5:00 at 17:00 UTC on
    // 18 November 1883: 238 s of wall clock repeat. The mean-time side has
    // an offset "±hhmm" cannot carry.
    {"new york before lmt repeat", "America/New_York", -2717650800LL - 239, "1883-11-18 11:59:59"},
    {"new york lmt repeat start", "America/New_York", -2717650800LL - 238, "@-2717651038"},
    {"new york lmt repeat end", "America/New_York", -2717650800LL - 1, "@-2717650801"},
    {"new york est repeat start", "America/New_York", -2717650800LL, "1883-11-18 12:00:00-0500"},
    {"new york est repeat end", "America/New_York", -2717650800LL + 237, "1883-11-18 12:03:57-0500"},
    {"new york after lmt repeat", "America/New_York", -2717650800LL + 238, "1883-11-18 12:03:58"},
};

TEST(DateTimeText, KnownTimesGiveExactTexts)
{
    std::string missing;
    for (const KnownText &row : kKnownTexts) {
        SCOPED_TRACE(row.name);
        std::string why;
        if (!zoneAvailable(row.zone, &why)) {
            if (missing.find(row.zone) == std::string::npos)
                missing += std::string(" ") + row.zone + " (" + why + ")";
            continue;
        }
        ScopedZone zone(row.zone);
        const std::string text = format(row.ts);
        EXPECT_EQ(text, row.text);
        expectRoundTrip(row.ts, text);
    }
    if (!missing.empty())
        GTEST_SKIP() << "rows skipped, zones not available here:" << missing;
}

struct KnownParse {
    const char *name;
    const char *zone;
    const char *text;
    int64_t ts;
};

const KnownParse kKnownParses[] = {
    // Wall times that the formatter never writes without an offset.
    {"gap read with the offset before it", "Europe/Berlin", "2023-03-26 02:30:00", 1679794200LL},
    {"gap start", "Europe/Berlin", "2023-03-26 02:00:00", 1679792400LL},
    {"repeat without offset is the earlier", "Europe/Berlin", "2023-10-29 02:30:00", 1698539400LL},
    {"lord howe repeat without offset", "Australia/Lord_Howe", "2023-04-02 01:45:00", 1680360300LL},
    {"lmt repeat without offset", "America/New_York", "1883-11-18 12:01:00", -2717650800LL - 178},
    // An explicit offset fixes the instant whatever the zone.
    {"foreign positive offset", "Europe/Berlin", "2023-01-01 12:00:00+0500", 1672556400LL},
    {"foreign negative offset", "Europe/Berlin", "2023-01-01 12:00:00-0130", 1672579800LL},
    {"leap day", "Europe/Berlin", "2024-02-29 12:00:00", 1709164800LL + 11 * 3600},
    {"seconds form", "Europe/Berlin", "@-5", -5},
    {"seconds form int64 min", "Europe/Berlin", "@-9223372036854775808", kI64Min},
    {"seconds form int64 max", "Europe/Berlin", "@9223372036854775807", kI64Max},
};

TEST(DateTimeText, ReadsWallTimesOffsetsAndSeconds)
{
    std::string missing;
    for (const KnownParse &row : kKnownParses) {
        SCOPED_TRACE(row.name);
        std::string why;
        if (!zoneAvailable(row.zone, &why)) {
            if (missing.find(row.zone) == std::string::npos)
                missing += std::string(" ") + row.zone + " (" + why + ")";
            continue;
        }
        ScopedZone zone(row.zone);
        ZubTimestamp ts = 42;
        EXPECT_EQ(ZubStrToDateTime(row.text, ts), ERR_OK);
        EXPECT_EQ(ts, row.ts);
    }
    if (!missing.empty())
        GTEST_SKIP() << "rows skipped, zones not available here:" << missing;
}

TEST(DateTimeText, MalformedTextFailsAndLeavesTimeAlone)
{
    static const struct {
        const char *name;
        const char *text;
    } kRows[] = {
        {"empty", ""},
        {"date only", "2023-01-01"},
        {"no seconds", "2023-01-01 12:00"},
        {"T separator", "2023-01-01T12:00:00"},
        {"slashes", "2023/01/01 12:00:00"},
        {"one-digit month", "2023-1-01 12:00:00"},
        {"month 13", "2023-13-01 12:00:00"},
        {"month 0", "2023-00-01 12:00:00"},
        {"day 0", "2023-01-00 12:00:00"},
        {"29 February of a common year", "2023-02-29 12:00:00"},
        {"31 April", "2023-04-31 12:00:00"},
        {"year 0", "0000-12-31 12:00:00"},
        {"hour 24", "2023-01-01 24:00:00"},
        {"minute 60", "2023-01-01 12:60:00"},
        {"leap second", "2023-12-31 23:59:60"},
        {"leading blank", " 2023-01-01 12:00:00"},
        {"trailing blank", "2023-01-01 12:00:00 "},
        {"quoted", "\"2023-01-01 12:00:00\""},
        {"short offset", "2023-01-01 12:00:00+01"},
        {"offset with colon", "2023-01-01 12:00:00+01:00"},
        {"offset minutes 60", "2023-01-01 12:00:00+0160"},
        {"offset without sign", "2023-01-01 12:00:00 0100"},
        {"offset then junk", "2023-01-01 12:00:00+0100x"},
        {"sign in year", "-023-01-01 12:00:00"},
        {"at alone", "@"},
        {"at minus alone", "@-"},
        {"at plus", "@+5"},
        {"at blank", "@ 5"},
        {"at junk", "@12a"},
        {"at above int64", "@9223372036854775808"},
        {"at below int64", "@-9223372036854775809"},
        {"at far above int64", "@99999999999999999999999"},
    };
    ScopedZone zone("Europe/Berlin");
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        ZubTimestamp ts = 1234567;
        EXPECT_NE(ZubStrToDateTime(row.text, ts), ERR_OK);
        EXPECT_EQ(ts, 1234567);
    }
    ZubTimestamp ts = 7;
    EXPECT_NE(ZubStrToDateTime(nullptr, ts), ERR_OK);
    EXPECT_EQ(ts, 7);
}

// A file's times come in runs within one hour: a text read after another
// of its hour (or one that only starts like it) reads as it does alone, on
// a thread that has read nothing yet.
TEST(DateTimeText, ATextReadsAsAloneAfterOthersOfItsHour)
{
    const int64_t kMalformed = 4242;
    static const struct {
        const char *before;
        const char *text;
        int64_t ts; // kMalformed: the text is refused
    } kRows[] = {
        {"2023-01-01 12:00:00", "2023-01-01 12:59:59", 1672577999LL},
        {"2023-01-01 12:00:00", "2023-01-01 13:00:00", 1672578000LL},
        {"2023-01-01 12:00:00", "2023-01-02 12:00:00", 1672660800LL},
        {"2023-01-01 12:00:00", "2023-01-01 12:00:00+0100", 1672570800LL},
        {"2023-01-01 12:61:00", "2023-01-01 12:30:00", 1672576200LL},
        {"2024-02-29 23:00:00", "2024-02-29 23:59:59", 1709251199LL},
        {"2023-01-01 12:00:00", "2023-01-01 12:60:00", kMalformed},
        {"2023-01-01 12:00:00", "2023-01-01 12", kMalformed},
        {"2023-01-01 12:00:00", "2023-01-01 12:00", kMalformed},
        {"2023-01-01 12:00:00", "2023-01-01 12x00:00", kMalformed},
        {"2023-01-01 12:00:00", "2023-01-01 12:00:00+01", kMalformed},
        {"2023-02-29 12:00:00", "2023-02-29 12:30:00", kMalformed},
    };
    ScopedZone zone("UTC0");
    for (const auto &row : kRows) {
        SCOPED_TRACE(std::string(row.before) + " then " + row.text);
        ZubTimestamp ts = kMalformed;
        ZubStrToDateTime(row.before, ts);
        ts = kMalformed;
        const EerrNo read = ZubStrToDateTime(row.text, ts);
        EXPECT_EQ(read == ERR_OK, row.ts != kMalformed);
        EXPECT_EQ(ts, row.ts);
        ZubTimestamp alone = kMalformed;
        std::thread([&] { ZubStrToDateTime(row.text, alone); }).join();
        EXPECT_EQ(alone, row.ts);
    }
}

// Texts near a change of offset, each read after the others again and
// again, and the same texts in the next zone: what a text reads as depends
// on the zone and the text alone. (The gap hours are what a file written
// with a fixed offset holds on the day the clock goes forward.)
TEST(DateTimeText, TextsNearAChangeReadAlikeInARowAndPerZone)
{
    static const struct {
        const char *zone;
        const char *text;
        int64_t ts;
    } kRows[] = {
        {"Europe/Berlin", "2023-03-26 02:30:00", 1679794200LL}, // in the gap
        {"Europe/Berlin", "2023-03-26 02:59:59", 1679795999LL},
        {"Europe/Berlin", "2023-03-26 01:30:00", 1679790600LL},
        {"Europe/Berlin", "2023-10-29 02:30:00", 1698539400LL}, // repeated
        {"Europe/London", "2023-03-26 01:30:00", 1679794200LL}, // in the gap
        {"Europe/London", "2023-03-26 02:30:00", 1679794200LL},
        {"Europe/London", "2023-10-29 02:30:00", 1698546600LL},
        {"Europe/Berlin", "2023-03-26 01:30:00", 1679790600LL},
    };
    std::string why;
    for (const char *zone : {"Europe/Berlin", "Europe/London"}) {
        if (!zoneAvailable(zone, &why))
            GTEST_SKIP() << zone << ": " << why;
    }
    std::string zone;
    std::unique_ptr<ScopedZone> scoped;
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        if (zone != kRows[i].zone) {
            scoped.reset(); // the old zone back first, as scopes nest
            zone = kRows[i].zone;
            scoped.reset(new ScopedZone(zone));
        }
        // This row, then every earlier row of its zone run, then this row again.
        for (size_t j = i + 1; j-- > 0;) {
            const size_t row = j == i ? i : j;
            if (zone != kRows[row].zone)
                break;
            for (size_t pass = 0; pass < 2; ++pass) {
                const size_t at = pass ? i : row;
                SCOPED_TRACE(zone + " " + kRows[at].text);
                ZubTimestamp ts = 0;
                ASSERT_EQ(ZubStrToDateTime(kRows[at].text, ts), ERR_OK);
                EXPECT_EQ(ts, kRows[at].ts);
            }
        }
    }
}

// Every second around New York's 1883 change, in one zone session, up and
// then down again: texts must not depend on which second of a 15-minute
// stretch was asked first, also where the change falls inside one.
TEST(DateTimeText, SameTextsInWhateverOrderAroundAnOddChange)
{
    std::string why;
    if (!zoneAvailable("America/New_York", &why))
        GTEST_SKIP() << "America/New_York: " << why;
    ScopedZone zone("America/New_York");
    const int64_t change = -2717650800LL; // 12:03:58 LMT becomes 12:00:00 EST
    const int64_t repeat = 238;
    auto expectText = [&](int64_t ts) {
        const std::string text = format(ts);
        expectRoundTrip(ts, text);
        if (ts >= change - repeat && ts < change) {
            EXPECT_EQ(text, "@" + std::to_string(ts));
        } else {
            EXPECT_EQ(text.substr(0, 19), referenceWall(ts)) << ts;
            EXPECT_EQ(text.size() == 24, ts >= change && ts < change + repeat) << ts << " " << text;
            if (text.size() == 24) {
                EXPECT_EQ(text.substr(19), "-0500");
            }
        }
    };
    for (int64_t ts = change - 1000; ts <= change + 1000 && !HasFailure(); ++ts)
        expectText(ts);
    for (int64_t ts = change + 1000; ts >= change - 1000 && !HasFailure(); --ts)
        expectText(ts);

    // Without offset the repeated wall clock reads as the earlier instant,
    // also after later wall times of the same stretch were read.
    ZubTimestamp ts = 0;
    ASSERT_EQ(ZubStrToDateTime("1883-11-18 12:05:00", ts), ERR_OK);
    EXPECT_EQ(ts, change + 300);
    ASSERT_EQ(ZubStrToDateTime("1883-11-18 12:01:00", ts), ERR_OK);
    EXPECT_EQ(ts, change - repeat + 60);
}

TEST(DateTimeText, ChangingTheZoneChangesTheText)
{
    std::string why;
    if (!zoneAvailable("Europe/Berlin", &why))
        GTEST_SKIP() << "Europe/Berlin: " << why;
    {
        ScopedZone zone("Europe/Berlin");
        EXPECT_EQ(format(0), "1970-01-01 01:00:00");
    }
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(format(0), "1970-01-01 00:00:00");
        ZubTimestamp ts = 1;
        ASSERT_EQ(ZubStrToDateTime("1970-01-01 00:00:00", ts), ERR_OK);
        EXPECT_EQ(ts, 0);
    }
    {
        ScopedZone zone("EST5");
        EXPECT_EQ(format(0), "1969-12-31 19:00:00");
        ZubTimestamp ts = 1;
        ASSERT_EQ(ZubStrToDateTime("1970-01-01 00:00:00", ts), ERR_OK);
        EXPECT_EQ(ts, 5 * 3600);
    }
}

// Several threads format and parse the same clustered times at once (the
// console host does): each must see what one thread alone sees.
TEST(DateTimeText, ThreadsAgreeWithOneThread)
{
    ScopedZone zone("Europe/Berlin");
    std::vector<int64_t> times;
    for (int64_t t = 1698537600LL - 86400; t < 1698537600LL + 86400; t += 97)
        times.push_back(t);
    std::vector<std::string> expected;
    for (int64_t t : times)
        expected.push_back(format(t));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            Czub_tmp_str *out = new Czub_tmp_str;
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < times.size(); ++i) {
                    const size_t j = (i * (k + 1) + static_cast<size_t>(round)) % times.size();
                    out->init();
                    ZubGetDateTimeStr(times[j], *out);
                    ZubTimestamp back = 0;
                    if (expected[j] != out->c_str() || ZubStrToDateTime(out->c_str(), back) != ERR_OK ||
                        back != times[j])
                        ++mismatches[static_cast<size_t>(k)];
                }
            }
            delete out;
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mismatches[static_cast<size_t>(k)], 0) << "thread " << k;
}

// ------------------------------------------------------------ local hours

struct KnownHour {
    const char *name;
    const char *zone;
    int64_t ts;
    int64_t start;
    int64_t end;
    const char *label; // the start's text
};

// Berlin, 2026: 02:00 -> 03:00 at 01:00 UTC on 29 March, 03:00 -> 02:00 at
// 01:00 UTC on 25 October. Kathmandu is 5:45 ahead of UTC all year.
const KnownHour kKnownHours[] = {
    {"plain hour", "Europe/Berlin", 1774652400LL + 1234, 1774652400LL, 1774656000LL, "2026-03-28 00:00:00"},
    {"first second", "Europe/Berlin", 1774652400LL, 1774652400LL, 1774656000LL, "2026-03-28 00:00:00"},
    {"last second", "Europe/Berlin", 1774655999LL, 1774652400LL, 1774656000LL, "2026-03-28 00:00:00"},
    {"hour before the gap", "Europe/Berlin", 1774746000LL - 1, 1774742400LL, 1774746000LL, "2026-03-29 01:00:00"},
    {"hour after the gap", "Europe/Berlin", 1774746000LL, 1774746000LL, 1774749600LL, "2026-03-29 03:00:00"},
    {"repeated hour, first", "Europe/Berlin", 1792886400LL + 60, 1792886400LL, 1792890000LL,
     "2026-10-25 02:00:00+0200"},
    {"repeated hour, second", "Europe/Berlin", 1792890000LL + 60, 1792890000LL, 1792893600LL,
     "2026-10-25 02:00:00+0100"},
    {"after the repeat", "Europe/Berlin", 1792893600LL, 1792893600LL, 1792897200LL, "2026-10-25 03:00:00"},
    {"quarter-hour zone", "Asia/Kathmandu", 1774746060LL, 1774743300LL, 1774746900LL, "2026-03-29 06:00:00"},
    {"lord howe, half hour back", "Australia/Lord_Howe", 1680361200LL, 1680357600LL, 1680363000LL,
     "2023-04-02 01:00:00"},
    {"lord howe, second half", "Australia/Lord_Howe", 1680363000LL - 1, 1680357600LL, 1680363000LL,
     "2023-04-02 01:00:00"},
    {"utc", "UTC0", 7199, 3600, 7200, "1970-01-01 01:00:00"},
    {"beyond year 9999", "Europe/Berlin", 253402300800LL + 86400 * 3 + 5, 253402300800LL + 86400 * 3,
     253402300800LL + 86400 * 3 + 3600, "@253402560000"},
    {"int64 max", "Europe/Berlin", kI64Max, kI64Max - kI64Max % 3600, kI64Max, "@9223372036854774000"},
    {"int64 min", "Europe/Berlin", kI64Min, kI64Min, kI64Min / 3600 * 3600, "@-9223372036854775808"},
};

TEST(LocalHour, KnownHours)
{
    std::string missing;
    for (const KnownHour &row : kKnownHours) {
        SCOPED_TRACE(row.name);
        if (!zoneAvailable(row.zone)) {
            missing += std::string(" ") + row.zone;
            continue;
        }
        ScopedZone zone(row.zone);
        ZubTimestamp start = 1, end = 2;
        ZubGetLocalHour(row.ts, start, end);
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        if (row.label) {
            EXPECT_EQ(format(start), row.label);
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << "rows skipped, zones not installed:" << missing;
}

// Against the C library second by second: the hour starts at the latest
// instant whose wall clock reads HH:00:00, ends at the next one, and none
// lies between; around every change of offset of the zones with odd ones.
TEST(LocalHour, MatchesTheWallClockAroundChanges)
{
    const int64_t kChanges[][2] = {
        // zone index, instant
        {0, 1774746000LL}, {0, 1792890000LL}, {1, 1680361200LL}, {1, 1696087800LL}, {2, 0}, {3, 1774746000LL},
    };
    const char *const kZones[] = {"Europe/Berlin", "Australia/Lord_Howe", "Asia/Kathmandu", "UTC0"};
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<int64_t> near(-3 * 3600, 3 * 3600);
    for (const auto &change : kChanges) {
        const char *tz = kZones[change[0]];
        if (!zoneAvailable(tz))
            continue;
        SCOPED_TRACE(tz);
        ScopedZone zone(tz);
        auto readsWholeHour = [](int64_t t) { return referenceWall(t).substr(14) == "00:00"; };
        for (int i = 0; i < 40 && !HasFailure(); ++i) {
            const int64_t ts = change[1] + near(rng);
            ZubTimestamp start = 0, end = 0;
            ZubGetLocalHour(ts, start, end);
            ASSERT_LE(start, ts);
            ASSERT_GT(end, ts);
            ASSERT_LE(end - start, 2 * 3600);
            EXPECT_TRUE(readsWholeHour(start)) << ts << " " << start;
            EXPECT_TRUE(readsWholeHour(end)) << ts << " " << end;
            for (int64_t t = start + 1; t < end; ++t) {
                if (readsWholeHour(t)) {
                    ADD_FAILURE() << "whole hour at " << t << " inside [" << start << ", " << end << ")";
                    break;
                }
            }
            ZubTimestamp nextStart = 0, nextEnd = 0;
            ZubGetLocalHour(end, nextStart, nextEnd);
            EXPECT_EQ(nextStart, end);
        }
    }
}

// ------------------------------------------------------ per-zone sweeps

struct ZoneCase {
    const char *name;
    const char *tz;
};

// Names the zone in test output instead of the parameter's bytes.
void PrintTo(const ZoneCase &zone, std::ostream *os)
{
    *os << zone.tz;
}

class ZoneRoundTrip : public ZoneTest<ZoneCase> {};

TEST_P(ZoneRoundTrip, TableOfTimes)
{
    const int64_t rows[] = {0, 1, -1, 59, -86400, 2147483647LL, -2147483648LL, 4294967295LL, 4294967296LL,
                            -4294967296LL, 100000000000LL, -100000000000LL, kI64Min, kI64Min + 1, kI64Max,
                            kI64Max - 1, -62135596800LL - 3 * 86400, 253402300799LL + 3 * 86400};
    for (int64_t ts : rows) {
        SCOPED_TRACE(ts);
        expectMatchesReference(ts);
    }
}

// The first and last wall second of years 1 and 9999 are written as dates;
// one second further out they take the seconds form.
TEST_P(ZoneRoundTrip, EdgesOfTheYearRange)
{
    ZubTimestamp first = 0;
    ASSERT_EQ(ZubStrToDateTime("0001-01-01 00:00:00", first), ERR_OK);
    EXPECT_EQ(format(first), "0001-01-01 00:00:00");
    EXPECT_EQ(format(first - 1)[0], '@');
    expectRoundTrip(first - 1, format(first - 1));

    ZubTimestamp last = 0;
    ASSERT_EQ(ZubStrToDateTime("9999-12-31 23:59:59", last), ERR_OK);
    EXPECT_EQ(format(last), "9999-12-31 23:59:59");
    EXPECT_EQ(format(last + 1)[0], '@');
    expectRoundTrip(last + 1, format(last + 1));
}

// Instants where the C library's offset changes between 1970 and 2037.
std::vector<int64_t> referenceTransitions()
{
    std::vector<int64_t> found;
    long prev = 0;
    referenceWall(0, &prev);
    for (int64_t t = 3600; t < 2145916800LL; t += 3600) {
        long off = 0;
        referenceWall(t, &off);
        if (off == prev)
            continue;
        int64_t lo = t - 3600, hi = t;
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            long m = 0;
            referenceWall(mid, &m);
            (m == prev ? lo : hi) = mid;
        }
        found.push_back(hi);
        prev = off;
    }
    return found;
}

TEST_P(ZoneRoundTrip, SeededSweep)
{
    std::mt19937_64 rng(20240601);

    // The whole int64 range: nearly all in the seconds form.
    for (int i = 0; i < 100000; ++i) {
        const int64_t ts = static_cast<int64_t>(rng());
        expectRoundTrip(ts, format(ts));
    }

    // Anywhere in the years 1..9999 (each costs a fresh zone look-up).
    std::uniform_int_distribution<int64_t> years(-62135596800LL - 86400, 253402300799LL + 86400);
    for (int i = 0; i < 5000; ++i)
        expectMatchesReference(years(rng));

    // Densely around every change of offset from 1970 to 2037, edges
    // included.
    const std::vector<int64_t> transitions = referenceTransitions();
    if (std::string(GetParam().tz) != "UTC0") {
        ASSERT_GT(transitions.size(), 50u);
    }
    std::uniform_int_distribution<int64_t> near(-3 * 3600, 3 * 3600);
    for (int64_t tr : transitions) {
        for (int64_t d : {-7201, -7200, -7199, -3601, -3600, -3599, -1801, -1800, -1799, -1, 0, 1, 1799, 1800,
                          1801, 3599, 3600, 3601, 7199, 7200, 7201})
            expectMatchesReference(tr + d);
        for (int i = 0; i < 800; ++i)
            expectMatchesReference(tr + near(rng));
        if (HasFailure())
            return; // one broken transition is enough to read
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneRoundTrip,
                         testing::Values(ZoneCase{"Utc", "UTC0"}, ZoneCase{"Berlin", "Europe/Berlin"},
                                         ZoneCase{"CetPosixRule", "CET-1CEST,M3.5.0,M10.5.0/3"},
                                         ZoneCase{"UsEasternRule", "EST5EDT"},
                                         ZoneCase{"LordHowe", "Australia/Lord_Howe"},
                                         ZoneCase{"Sydney", "Australia/Sydney"},
                                         ZoneCase{"NewYork", "America/New_York"}),
                         [](const testing::TestParamInfo<ZoneCase> &info) { return std::string(info.param.name); });

} // namespace
