// cdrgen: writes call detail record files, binary or CSV, for tests,
// benchmarks and sample data. The same arguments give the same bytes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "zub3/zub_str.h"

namespace {

// The defaults quoted here are set elsewhere, the start in parseArgs and the rest in the initial
// values of the options, so a changed default has to be changed in this text too. The same goes
// for the exit statuses returned by run and main.
const char kUsage[] =
    "Usage: cdrgen --format bin|csv --count N --out FILE [options]\n"
    "Writes N plausible call detail records; the same arguments give the same bytes.\n"
    "\n"
    "  --format bin|csv     binary .cdr records, or CSV as the viewer saves it\n"
    "  --count N            number of records, 0 to 4294967295\n"
    "  --out FILE           file to write; \"-\" for standard output\n"
    "  --seed S             seed, decimal or 0x-hex (default 1)\n"
    "  --versions LIST      record versions to use, e.g. 0,1,2,3,4,5,9 (default 5);\n"
    "                       fields a version lacks stay empty in both formats\n"
    "  --random-versions    pick each record's version at random from LIST\n"
    "                       (default: cycle through LIST in order)\n"
    "  --start T            earliest setup time, UTC: \"YYYY-MM-DD[ HH:MM[:SS]]\"\n"
    "                       or seconds since 1970 (default 2026-03-29 00:00:00,\n"
    "                       the day Europe goes to summer time; 2026-10-25 is\n"
    "                       the day it goes back)\n"
    "  --span SECONDS       setup times lie within [start, start + span)\n"
    "                       (default 86400)\n"
    "  --profile business|flat\n"
    "                       business (default): a working day, few calls at night,\n"
    "                       busy hours at 10:00 and 14:00 to 15:59, more calls\n"
    "                       unanswered and shorter talks at night, at lunch and\n"
    "                       in the evening, a few numbers making most calls;\n"
    "                       flat: as many calls in every hour, every number new\n"
    "  --blank-every K      every K-th record has blank caller and called numbers;\n"
    "                       binary files hold them, CSV files leave them out as\n"
    "                       the viewer's Save as does\n"
    "  --nasty              FCI values may hold double quotes and commas\n"
    "  --dirty-padding      binary: bytes after a text's terminating zero are not\n"
    "                       zero (no effect on CSV)\n"
    "  --verbose            tell on standard error what was written\n"
    "  --help               this text\n"
    "\n"
    "The business day's hours are counted from --start, not from TZ: with the\n"
    "default start they are the hours of the UTC clock. For the busy hours at\n"
    "10:00 and 14:00 local time give the zone's midnight in UTC, e.g. --start\n"
    "'2026-01-11 23:00' for a Monday in Berlin. A longer span repeats the day.\n"
    "CSV times are local times of the time zone in effect (TZ), as the viewer\n"
    "writes them; binary files do not depend on it.\n"
    "Exit status: 0 written, 1 writing failed, 2 bad arguments.\n";

// Everything parseArgs learns and run needs. An empty out means that no --out was given, since
// parseArgs refuses an empty value; false in csv says nothing of the kind, as it also stands for a
// chosen "bin".
struct Cargs {
    bool help = false;
    bool csv = false;
    bool dirtyPadding = false;
    bool verbose = false;
    std::string out;
    Ccdr_gen_options gen;
};

// Reads the whole of s as decimal or 0x-hex, up to and including max. Signs, blanks and trailing
// text are refused, and v keeps its old value on failure.
bool parseU64(const char *s, uint64_t max, uint64_t &v)
{
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // Catches both an empty text and a bare "0x", which would otherwise pass as zero.
    if (*s == '\0')
        return false;
    uint64_t r = 0;
    for (; *s != '\0'; ++s) {
        unsigned d;
        if (*s >= '0' && *s <= '9')
            d = static_cast<unsigned>(*s - '0');
        else if (base == 16 && *s >= 'a' && *s <= 'f')
            d = static_cast<unsigned>(*s - 'a' + 10);
        else if (base == 16 && *s >= 'A' && *s <= 'F')
            d = static_cast<unsigned>(*s - 'A' + 10);
        else
            return false;
        // Tests before multiplying, so r never wraps, even with max at UINT64_MAX. With max
        // 4294967295 and r at 429496729, a next digit 5 passes, as (max - 5) / 10 is 429496729,
        // but a 6 gives 429496728 and is refused.
        if (r > (max - d) / static_cast<unsigned>(base))
            return false;
        r = r * static_cast<unsigned>(base) + d;
    }
    v = r;
    return true;
}

bool parseU32(const char *s, uint32_t &v)
{
    uint64_t w;
    if (!parseU64(s, UINT32_MAX, w))
        return false;
    v = static_cast<uint32_t>(w);
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil), so that the default start needs no time zone at all.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so January and February belong to the year before and a leap day
    // comes last, where it shifts no other month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first to get the 400-year
    // block below: year -1 gives era -1 and yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count this formula reaches for 1970-01-01, which
    // thus becomes day 0. For 2026-03-29, era is 5, yoe 26, doy 28 and doe 9524, giving day 20541.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly n digits and moves the caller's s past them. On failure s stays at the offending
// character; the terminating zero is no digit, so a short text ends the loop without reading
// beyond it.
bool readDigits(const char *&s, int n, unsigned &v)
{
    v = 0;
    for (int i = 0; i < n; ++i, ++s) {
        if (*s < '0' || *s > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(*s - '0');
    }
    return true;
}

// Accepts seconds or a UTC date, told apart by a '-' anywhere in the text. t is set only when the
// whole text is valid.
bool parseStart(const char *s, uint32_t &t)
{
    if (std::strchr(s, '-') == nullptr)
        return parseU32(s, t);
    unsigned y, mo, d, h = 0, mi = 0, se = 0;
    // The order of the tests matters: each || stops at the first mismatch, so a text that ends
    // early is left at once and nothing after its terminating zero is read.
    if (!readDigits(s, 4, y) || *s++ != '-' || !readDigits(s, 2, mo) || *s++ != '-' || !readDigits(s, 2, d))
        return false;
    if (*s == ' ' || *s == 'T') {
        ++s;
        if (!readDigits(s, 2, h) || *s++ != ':' || !readDigits(s, 2, mi))
            return false;
        if (*s == ':') {
            ++s;
            if (!readDigits(s, 2, se))
                return false;
        }
    }
    if (*s == 'Z')
        ++s;
    if (*s != '\0')
        return false;
    // February is allowed 29 days here; the leap year test below then turns away 29 February in
    // other years, such as 2026-02-29.
    static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before monthDays is indexed with it, so mo - 1 stays within 0 to 11.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || se > 59)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return false;
    int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
    // Dates before 1970 come out negative, and those beyond the 32-bit range too large; both are
    // refused before the cast could wrap them.
    if (secs < 0 || secs > static_cast<int64_t>(UINT32_MAX))
        return false;
    t = static_cast<uint32_t>(secs);
    return true;
}

// Replaces the list in out, keeping order and duplicates: "5,5,9" gives three entries.
bool parseVersions(const char *s, std::vector<uint32_t> &out)
{
    out.clear();
    std::string item;
    for (const char *p = s;; ++p) {
        // The terminating zero closes an item just as a comma does, so the last one needs no code
        // of its own. An empty item, as in "5,,9" or after a trailing comma, fails in parseU32.
        if (*p == ',' || *p == '\0') {
            uint32_t v;
            if (!parseU32(item.c_str(), v))
                return false;
            out.push_back(v);
            item.clear();
            if (*p == '\0')
                break;
        } else {
            item += *p;
        }
    }
    return !out.empty();
}

// Fills a from the command line; false with a message on a bad one.
bool parseArgs(int argc, char **argv, Cargs &a, std::string &err)
{
    // Format and count need these flags because their untouched values, false and possibly a count
    // of 0, are also valid choices.
    bool haveFormat = false, haveCount = false;
    std::string seen = " ";
    // Day 20541 times 86400 is 1774742400, which fits 32 bits. A later --start overwrites it.
    a.gen.start = static_cast<uint32_t>(daysFromCivil(2026, 3, 29) * 86400);

    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        size_t eq = name.find('=');
        // Splits "--name=value" at the first '=', so a value may hold further ones: "--out=a=b"
        // names the file "a=b".
        if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        // Returns before the checks for required options, so --help works alone. A bad argument in
        // front of it is still reported as an error.
        if (name == "--help" || name == "-h") {
            a.help = true;
            return true;
        }
        // The spaces around each name in seen make only whole names match.
        if (seen.find(" " + name + " ") != std::string::npos) {
            err = name + " given twice";
            return false;
        }
        seen += name + " ";

        const bool isFlag = name == "--random-versions" || name == "--nasty" || name == "--dirty-padding" ||
                            name == "--verbose";
        if (isFlag) {
            if (hasValue) {
                err = name + " takes no value";
                return false;
            }
            if (name == "--random-versions")
                a.gen.randomVersions = true;
            else if (name == "--nasty")
                a.gen.nastyFci = true;
            else if (name == "--dirty-padding")
                a.dirtyPadding = true;
            else
                a.verbose = true;
            continue;
        }

        static const char *const valued[] = {"--format", "--count", "--out",         "--seed",   "--versions",
                                             "--start",  "--span",  "--blank-every", "--profile"};
        bool known = false;
        for (const char *v : valued)
            known = known || name == v;
        if (!known) {
            err = "unknown argument '" + std::string(argv[i]) + "'";
            return false;
        }
        // Without '=' the next argument is taken as the value whatever it starts with, which is
        // what lets "--out -" work. An empty value after '=' counts as given and is left to the
        // option's own test.
        if (!hasValue) {
            if (i + 1 >= argc) {
                err = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        const char *v = value.c_str();
        bool ok = true;
        if (name == "--format") {
            ok = value == "bin" || value == "csv";
            a.csv = value == "csv";
            haveFormat = true;
        } else if (name == "--count") {
            ok = parseU32(v, a.gen.count);
            haveCount = true;
        } else if (name == "--out") {
            ok = !value.empty();
            a.out = value;
        } else if (name == "--seed") {
            ok = parseU64(v, UINT64_MAX, a.gen.seed);
        } else if (name == "--versions") {
            ok = parseVersions(v, a.gen.versions);
        } else if (name == "--start") {
            ok = parseStart(v, a.gen.start);
        } else if (name == "--span") {
            ok = parseU32(v, a.gen.span) && a.gen.span > 0;
        } else if (name == "--blank-every") {
            ok = parseU32(v, a.gen.blankEvery) && a.gen.blankEvery > 0;
        } else if (name == "--profile") {
            ok = value == "business" || value == "flat";
            a.gen.profile = value == "flat" ? CDRGEN_PROFILE_FLAT : CDRGEN_PROFILE_BUSINESS;
        }
        if (!ok) {
            err = "bad value '" + value + "' for " + name;
            return false;
        }
    }
    // Only the first problem is reported. The sum of start, span and longest call is made in 64
    // bits: in 32 bits, a start of 4294967295 plus a span of 86400 would wrap to 86399 and pass.
    if (!haveFormat)
        err = "--format is required";
    else if (!haveCount)
        err = "--count is required";
    else if (a.out.empty())
        err = "--out is required";
    else if (static_cast<uint64_t>(a.gen.start) + a.gen.span + CDRGEN_MAX_CALL_SECONDS > UINT32_MAX)
        err = "--start and --span reach past the 32-bit times of the files";
    return err.empty();
}

// Opens the output, makes and writes the records one by one, then closes; returns the exit status.
// Failures after the opening discard the output, so no half-written file remains.
int run(const Cargs &a)
{
    Ccdr_out_file out;
    const char *path = a.out.c_str();
    if (!out.open(path)) {
        std::fprintf(stderr, "cdrgen: %s: %s\n", path, out.errorText().c_str());
        return 1;
    }

    std::unique_ptr<Czub_tmp_str> timeText;
    if (a.csv) {
        timeText.reset(new (std::nothrow) Czub_tmp_str);
        if (!timeText) {
            std::fprintf(stderr, "cdrgen: out of memory\n");
            out.discard();
            return 1;
        }
        // The size of the array includes its terminating zero, which must not reach the file. The
        // header is written even for a count of 0.
        out.write(CDRGEN_CSV_HEADER, sizeof CDRGEN_CSV_HEADER - 1);
    }

    Ccdr_gen_record rec;
    unsigned char bin[CDRGEN_BIN_MAX_RECORD];
    char line[CDRGEN_CSV_MAX_LINE];
    uint32_t blanks = 0;
    bool ok = true;
    // i ends at count itself, so the highest count, 4294967295, still ends the loop without i
    // wrapping.
    for (uint32_t i = 0; ok && i < a.gen.count; ++i) {
        cdrGenRecord(a.gen, i, rec);
        // Blank records are counted by index, so the verbose line gives the same number for CSV,
        // where they produce no line.
        if (cdrGenIsBlankIndex(a.gen, i))
            ++blanks;
        if (!a.csv) {
            ok = out.write(bin, cdrEncodeBin(rec, a.dirtyPadding, bin));
            continue;
        }
        bool tooLong = false;
        size_t n = cdrEncodeCsv(rec, *timeText, line, &tooLong);
        // Has to be looked at before n is used, because a length of 0 stands both for a line too
        // long and for a blank record that is merely left out.
        if (tooLong) {
            std::fprintf(stderr, "cdrgen: record %" PRIu32 " makes a CSV line too long\n", i);
            out.discard();
            return 1;
        }
        ok = out.write(line, n);
    }
    // close comes first in the test so that it runs even after a failed write. A write that went
    // well may only have reached the buffer, so success is known only once close has returned
    // true.
    if (!out.close() || !ok) {
        std::fprintf(stderr, "cdrgen: %s: %s\n", path, out.errorText().c_str());
        out.discard();
        return 1;
    }
    if (a.verbose)
        std::fprintf(stderr, "cdrgen: %s: %" PRIu32 " records (%" PRIu32 " blank), %" PRIu64 " bytes, %s\n", path,
                     a.gen.count, blanks, out.bytesWritten(), a.csv ? "CSV" : "binary");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Cargs args;
    std::string err;
    if (!parseArgs(argc, argv, args, err)) {
        std::fprintf(stderr, "cdrgen: %s\nTry 'cdrgen --help'.\n", err.c_str());
        return 2;
    }
    if (args.help) {
        std::fputs(kUsage, stdout);
        // Flushing here brings out a failed write, for instance to a full disk, while the exit
        // status can still tell of it.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return run(args);
}
