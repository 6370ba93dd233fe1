// cdrgen is the source of the viewer's test inputs, so its files are
// checked here without its own encoders: binary files are taken apart by a
// small decoder written from the record layout, CSV files by splitting at
// the commas, and the program itself is run as the other tests run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

const uint32_t kSpringDay = 1774742400; // 2026-03-29 00:00:00 UTC
const uint32_t kAutumnNight = 1792891800; // 2026-10-25 01:30:00 UTC

// The process number keeps test programs that run at the same time apart. Within one process the
// same name gives the same path, so users of a name must finish with it before the next one
// starts.
std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "cdrgen_test_" + std::to_string(getpid()) + "_" + name;
}

// Read in binary mode, since CR LF and zero bytes must arrive unchanged. A file that cannot be
// opened gives an empty string, so callers that need content have to check for it.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool pathExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct Crun {
    // The exit status, or -1 when the shell could not be started or did not end normally.
    int status;
    std::string out;
    std::string err;
};

// Runs through the shell, so args is shell text: values that are empty or hold spaces bring their
// own single quotes, as in --versions ''.
Crun runCdrgen(const std::string &args)
{
    const std::string outPath = tempPath("stdout"), errPath = tempPath("stderr");
    const std::string cmd = "'" CDRGEN_EXE "' " + args + " >'" + outPath + "' 2>'" + errPath + "'";
    const int rc = std::system(cmd.c_str());
    Crun r;
    // system returns a wait status, not an exit status: an exit with 2 arrives encoded and has to
    // be unpacked first.
    r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

// Runs cdrgen with args plus --out to a fresh file and gives the bytes.
std::string generate(const std::string &args)
{
    const std::string path = tempPath("gen.out");
    const Crun r = runCdrgen(args + " --out '" + path + "'");
    // A failure is recorded but does not end the function, since gtest's ASSERT macros need one
    // that returns void. The caller then compares whatever bytes there are.
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    // When writing to a file the program must be silent on both streams.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

// ---- an independent decoder of binary records ----

struct Cfile_record {
    // One record as read from a file. The fields that older versions lack start as zero or empty,
    // which is also what the generator leaves in them, so the two can be compared whatever the
    // version.
    size_t offset;
    uint32_t version, flags;
    std::string reserved1, reserved2;
    uint32_t direction;
    uint32_t setup, alert, connect, release, duration;
    std::string caller, called, addressA, addressB;
    int32_t fee = 0;
    std::string externalLine;
    uint32_t service = 0;
    std::string dialed, fci;
};

// Puts the value together byte by byte, lowest first, so the result does not depend on the
// machine's byte order: 04 03 02 01 gives 0x01020304. Without the cast to unsigned char, a byte
// from 0x80 up could be widened as a negative number. The caller must have checked that four bytes
// are there.
uint32_t le32(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Reads a fixed-width text up to its first zero byte. The zero has to lie within the width, so a
// field of 33 bytes holds at most 32 characters. What follows the zero is ignored, which lets the
// same decoder read files with dirty padding.
std::string textAt(const std::string &b, size_t at, size_t width)
{
    size_t n = 0;
    while (n < width && b[at + n] != '\0')
        ++n;
    EXPECT_LT(n, width) << "text at " << at << " has no zero within its width";
    return b.substr(at, n);
}

// Each version adds one field to the one before: 237 + 4 for the fee, + 33 for the line, + 4 for
// the service, + 33 for the dialed number, + 128 for the FCI make 439. Versions above 5 have the
// length of 5.
size_t recordLength(uint32_t version)
{
    switch (version) {
    case 0: return 237;
    case 1: return 241;
    case 2: return 274;
    case 3: return 278;
    case 4: return 311;
    default: return 439;
    }
}

// Splits a file into its records; false when the last one is cut short.
bool decodeFile(const std::string &b, std::vector<Cfile_record> &out)
{
    // Lets a test decode one file after another into the same vector.
    out.clear();
    size_t at = 0;
    while (at < b.size()) {
        // The version comes first and decides the length, so its four bytes must be there before
        // the length can be checked.
        if (b.size() - at < 4)
            return false;
        // A fresh record in each turn, so that a short version cannot inherit later fields from
        // the record before it.
        Cfile_record r;
        r.offset = at;
        r.version = le32(b, at);
        if (b.size() - at < recordLength(r.version))
            return false;
        r.flags = le32(b, at + 4);
        r.reserved1 = b.substr(at + 8, 8);
        // The direction takes a single byte, so the numbers after it start at odd offsets; the
        // times begin at 17.
        r.direction = static_cast<unsigned char>(b[at + 16]);
        r.setup = le32(b, at + 17);
        r.alert = le32(b, at + 21);
        r.connect = le32(b, at + 25);
        r.release = le32(b, at + 29);
        r.duration = le32(b, at + 33);
        r.caller = textAt(b, at + 37, 33);
        r.called = textAt(b, at + 70, 33);
        r.addressA = textAt(b, at + 103, 65);
        r.addressB = textAt(b, at + 168, 65);
        r.reserved2 = b.substr(at + 233, 4);
        // The comparisons are open upwards, so that a version such as 9 is read with the fields of
        // version 5.
        if (r.version >= 1)
            r.fee = static_cast<int32_t>(le32(b, at + 237));
        if (r.version >= 2)
            r.externalLine = textAt(b, at + 241, 33);
        if (r.version >= 3)
            r.service = le32(b, at + 274);
        if (r.version >= 4)
            r.dialed = textAt(b, at + 278, 33);
        if (r.version >= 5)
            r.fci = textAt(b, at + 311, 128);
        out.push_back(r);
        at += recordLength(r.version);
    }
    return true;
}

// Compares a decoded record with the one the generator gives for the same options and index. For
// the older versions this also tests that the generator left the fields they lack empty.
void expectSameRecord(const Cfile_record &f, const Ccdr_gen_record &g, uint32_t index)
{
    SCOPED_TRACE("record " + std::to_string(index));
    EXPECT_EQ(f.version, g.version);
    EXPECT_EQ(f.flags, g.flags);
    // Built with an explicit length, since these bytes are no text and may hold zeros.
    EXPECT_EQ(f.reserved1, std::string(reinterpret_cast<const char *>(g.reserved1), 8));
    EXPECT_EQ(f.direction, g.direction);
    EXPECT_EQ(f.setup, g.setup_time);
    EXPECT_EQ(f.alert, g.alert_time);
    EXPECT_EQ(f.connect, g.connect_time);
    EXPECT_EQ(f.release, g.release_time);
    EXPECT_EQ(f.duration, g.duration);
    EXPECT_EQ(f.caller, g.caller_number);
    EXPECT_EQ(f.called, g.called_number);
    EXPECT_EQ(f.addressA, g.address_a);
    EXPECT_EQ(f.addressB, g.address_b);
    EXPECT_EQ(f.reserved2, std::string(reinterpret_cast<const char *>(g.reserved2), 4));
    EXPECT_EQ(f.fee, g.fee);
    EXPECT_EQ(f.externalLine, g.external_line);
    EXPECT_EQ(f.service, g.service);
    EXPECT_EQ(f.dialed, g.dialed_number);
    EXPECT_EQ(f.fci, g.FCI);
}

// ---- CSV ----

std::vector<std::string> csvLines(const std::string &file)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Steps past each CR LF in turn. After the last one at must equal the file's size, otherwise
    // the file ends in an unfinished line. A lone CR or LF does not split and stays inside its
    // line.
    for (size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(file.substr(at, end - at));
    EXPECT_EQ(at, file.size()) << "bytes after the last CR LF";
    return lines;
}

// The first 13 fields end at the first 13 commas; the 14th is the rest.
std::vector<std::string> csvFields(const std::string &line)
{
    std::vector<std::string> f;
    size_t at = 0;
    for (int i = 0; i < 13; ++i) {
        size_t comma = line.find(',', at);
        // A line with too few commas gives fewer than 14 fields, which the callers can tell by the
        // size.
        if (comma == std::string::npos)
            break;
        f.push_back(line.substr(at, comma - at));
        at = comma + 1;
    }
    f.push_back(line.substr(at));
    return f;
}

// Quotes within the text are not doubled, because the format writes the texts as they are.
std::string q(const std::string &s) { return "\"" + s + "\""; }

std::string timeText(uint32_t t)
{
    // One buffer serves all the calls, so it is emptied before each use, and the result is
    // returned as a copy.
    static Czub_tmp_str text; // far too big for the stack of a test
    text.init();
    EXPECT_EQ(ZubGetDateTimeStr(static_cast<ZubTimestamp>(t), text), ERR_OK);
    return text.c_str();
}

// Tests one line against its generated record. The times are formatted here again, so this process
// must have the same TZ as the cdrgen that wrote the line; Ctz_guard takes care of that.
void expectCsvLineOf(const std::string &line, const Ccdr_gen_record &g, uint32_t index)
{
    SCOPED_TRACE("record " + std::to_string(index) + ": " + line);
    const std::vector<std::string> f = csvFields(line);
    // The fields are read by index below, so a wrong number of them has to end the check here.
    ASSERT_EQ(f.size(), 14u);
    EXPECT_EQ(f[0], std::to_string(g.direction));
    EXPECT_EQ(f[1], q(g.caller_number));
    EXPECT_EQ(f[2], q(g.dialed_number));
    EXPECT_EQ(f[3], q(g.called_number));
    EXPECT_EQ(f[4], std::to_string(g.duration));
    EXPECT_EQ(f[5], std::to_string(g.fee));
    // In the order of the columns: entry i belongs to field 6 + i.
    const struct {
        uint32_t flag, time;
    } times[] = {{CDRGEN_SETUP_TIME, g.setup_time},
                 {CDRGEN_ALERT_TIME, g.alert_time},
                 {CDRGEN_CONNECT_TIME, g.connect_time},
                 {CDRGEN_RELEASE_TIME, g.release_time}};
    for (int i = 0; i < 4; ++i) {
        // The flag decides, not the value: a time whose flag is clear is written as an empty text.
        if ((g.flags & times[i].flag) == 0) {
            EXPECT_EQ(f[6 + i], "\"\"");
            continue;
        }
        const std::string text = timeText(times[i].time);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), 24u);
        EXPECT_EQ(f[6 + i], q(text));
        // The viewer reads the text back; it must give the very same second.
        ZubTimestamp back = -1;
        EXPECT_EQ(ZubStrToDateTime(text.c_str(), back), ERR_OK);
        EXPECT_EQ(back, static_cast<ZubTimestamp>(times[i].time));
    }
    EXPECT_EQ(f[10], q(g.external_line));
    EXPECT_EQ(f[11], std::to_string(g.service));
    // The line has a single address column. Address A goes first when both flags are set, B is
    // taken when it alone is flagged, and without a flag the column is empty even if the record
    // holds an address.
    const char *address = (g.flags & CDRGEN_ADDRESS_A) ? g.address_a : (g.flags & CDRGEN_ADDRESS_B) ? g.address_b : "";
    EXPECT_EQ(f[12], q(address));
    EXPECT_EQ(f[13], q(g.FCI));
}

// The options that a command line with the same seed, count and versions stands for; 2026-03-29 is
// the program's default start. The members not set here keep their defaults, the business profile
// among them.
Ccdr_gen_options options(uint64_t seed, uint32_t count, std::vector<uint32_t> versions = {})
{
    Ccdr_gen_options o;
    o.seed = seed;
    o.count = count;
    o.versions = std::move(versions);
    o.start = kSpringDay;
    return o;
}

// Blank is more than empty: a text of spaces and tabs counts as well, as the blank numbers case of
// the CSV encoder shows.
bool isBlank(const char *s) { return ZubStrIsBlank(s) == ZUB_TRUE; }

// Sets TZ for this process and the cdrgen it starts, and puts it back.
class Ctz_guard {
public:
    // A null tz leaves the zone as it is, so that a table of cases can mix both kinds.
    explicit Ctz_guard(const char *tz)
    {
        const char *old = std::getenv("TZ");
        m_had = old != nullptr;
        // The old value is copied, since the pointer from getenv need not survive the setenv
        // below.
        if (m_had)
            m_old = old;
        if (tz != nullptr)
            setenv("TZ", tz, 1);
        // Makes the C library of this process take up the new value; a cdrgen started later reads
        // it from its environment.
        tzset();
    }
    // An unset TZ and an empty one mean different things, so m_had decides between setting the old
    // value and removing the variable.
    ~Ctz_guard()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

// ---- the command line ----

TEST(cdrgen_cli, SameArgumentsGiveSameBytes)
{
    // Between them the cases cover both formats, both profiles, random versions, blank records,
    // dirty padding and difficult texts, all of which must depend on nothing but the arguments.
    static const char *const cases[] = {
        "--format bin --count 300 --seed 42 --versions 0,1,2,3,4,5,9 --random-versions --blank-every 5",
        "--format bin --count 300 --seed 0xfeed --dirty-padding",
        "--format csv --count 300 --seed 42 --blank-every 7 --nasty",
        "--format csv --count 300 --seed 9 --start '2026-10-25 00:00' --span 7200",
        "--format bin --count 300 --seed 42 --versions 0,5 --profile flat",
        "--format csv --count 300 --seed 42 --span 259200 --profile business --blank-every 9",
    };
    for (const char *args : cases) {
        SCOPED_TRACE(args);
        const std::string first = generate(args);
        // Keeps two empty or nearly empty files from passing as equal.
        EXPECT_GT(first.size(), 10000u);
        EXPECT_EQ(generate(args), first);
        // A dash as the output name means standard output, which must carry the same bytes as the
        // file.
        const Crun toStdout = runCdrgen(std::string(args) + " --out -");
        EXPECT_EQ(toStdout.status, 0);
        EXPECT_EQ(toStdout.out, first);
    }
    // The seed has to reach the records of both formats; a seed that was ignored would pass the
    // comparisons above.
    EXPECT_NE(generate("--format bin --count 50 --seed 1"), generate("--format bin --count 50 --seed 2"));
    EXPECT_NE(generate("--format csv --count 50 --seed 1"), generate("--format csv --count 50 --seed 2"));
    // The default is the business day, and it is not the flat one.
    EXPECT_EQ(generate("--format bin --count 50 --seed 1"), generate("--format bin --count 50 --seed 1 --profile business"));
    EXPECT_NE(generate("--format bin --count 50 --seed 1"), generate("--format bin --count 50 --seed 1 --profile flat"));
}

TEST(cdrgen_cli, BadArgumentsExitTwoAndWriteNothing)
{
    const std::string out = tempPath("bad.out");
    const std::string o = " --out '" + out + "'";
    // Most entries carry a valid --out, so that one thing is wrong in each. Some lie just past a
    // limit: 4294967296 is 2^32 and 18446744073709551616 is 2^64. The start 4294967000 still fits
    // into 32 bits, but a day added to it does not.
    const std::string cases[] = {
        "",
        "--format bin --count 3",
        "--count 3" + o,
        "--format bin" + o,
        "--format xml --count 3" + o,
        "--format bin --count -1" + o,
        "--format bin --count 12x" + o,
        "--format bin --count 4294967296" + o,
        "--format bin --count 3 --versions ''" + o,
        "--format bin --count 3 --versions 1,,2" + o,
        "--format bin --count 3 --versions 1,-2" + o,
        "--format bin --count 3 --seed 18446744073709551616" + o,
        "--format bin --count 3 --seed 0x" + o,
        "--format bin --count 3 --start 2026-02-29" + o,
        "--format bin --count 3 --start '2026-03-29 24:00'" + o,
        "--format bin --count 3 --start 2026-03-29x" + o,
        "--format bin --count 3 --start 4294967000" + o,
        "--format bin --count 3 --span 0" + o,
        "--format bin --count 3 --blank-every 0" + o,
        "--format bin --count 3 --bogus" + o,
        "--format bin --count 3 --count 4" + o,
        "--format bin --count 3 --nasty=1" + o,
        "--format bin" + o + " --count",
        "--format bin --count 3 --out ''",
        "--format bin --count 3 --profile weekend" + o,
        "--format bin --count 3 --profile Flat" + o,
        "--format bin --count 3 --profile ''" + o,
        "--format bin --count 3 --profile flat --profile flat" + o,
        "--format bin --count 3" + o + " --profile",
    };
    for (const std::string &args : cases) {
        SCOPED_TRACE(args);
        const Crun r = runCdrgen(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cdrgen: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // A refused command line must not even create the output file.
        EXPECT_FALSE(pathExists(out));
        // Clears up after a failed case, so that its file does not make the following cases fail
        // too.
        std::remove(out.c_str());
    }
}

TEST(cdrgen_cli, HelpPrintsUsage)
{
    // The count and the output are missing, but --help is answered before they are asked for.
    const Crun r = runCdrgen("--format bin --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: cdrgen ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--blank-every"), std::string::npos);
    EXPECT_NE(r.out.find("--profile business|flat"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(cdrgen_cli, WriteFailureExitsOne)
{
    const std::string missingDir = tempPath("no-such-dir") + "/x.cdr";
    struct Ccase {
        std::string out;
        const char *args;
        // Set for the path that did not exist before the run. The directory and the device are
        // there beforehand and must still be there afterwards, so they cannot be tested this way.
        bool leavesNothing;
    } cases[] = {
        {missingDir, "--format bin --count 3", true},
        {::testing::TempDir(), "--format csv --count 3", false}, // a directory
        // /dev/full takes the open but no byte: one failure at the close,
        // one while the buffer is flushed in the middle of the run.
        {"/dev/full", "--format csv --count 1", false},
        {"/dev/full", "--format bin --count 30000", false},
    };
    for (const Ccase &c : cases) {
        SCOPED_TRACE(c.out + " " + c.args);
        // Not each platform has this device; where it is missing its two cases are left out.
        if (c.out == "/dev/full" && !pathExists("/dev/full"))
            continue;
        const Crun r = runCdrgen(std::string(c.args) + " --out '" + c.out + "'");
        EXPECT_EQ(r.status, 1);
        // The message has to name the output, whichever step failed.
        EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
        if (c.leavesNothing) {
            EXPECT_FALSE(pathExists(c.out));
        }
    }
    if (pathExists("/dev/full")) {
        struct stat st;
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a failed run must not delete a device";
    }
}

TEST(cdrgen_cli, StartTakesDatesAndSecondsAsUtc)
{
    // The reference for the two date spellings below: 1792891800 is 2026-10-25 01:30 UTC. If the
    // program read the dates in local time, the files would differ in any zone with an offset.
    const std::string viaSeconds = generate("--format bin --count 40 --start 1792891800 --span 600");
    EXPECT_EQ(generate("--format bin --count 40 --start '2026-10-25 01:30' --span 600"), viaSeconds);
    EXPECT_EQ(generate("--format bin --count 40 --start 2026-10-25T01:30:00Z --span 600"), viaSeconds);

    struct {
        std::string bytes;
        uint32_t from, span;
    } cases[] = {
        {viaSeconds, kAutumnNight, 600},
        {generate("--format bin --count 40 --profile flat"), kSpringDay, 86400}, // the default
    };
    for (const auto &c : cases) {
        std::vector<Cfile_record> recs;
        ASSERT_TRUE(decodeFile(c.bytes, recs));
        ASSERT_EQ(recs.size(), 40u);
        for (const Cfile_record &r : recs) {
            EXPECT_GE(r.setup, c.from);
            EXPECT_LT(r.setup, c.from + c.span);
        }
        // Spread over the span rather than bunched at its start.
        EXPECT_GE(recs.back().setup, c.from + c.span * 9 / 10);
    }
}

// ---- binary files ----

TEST(cdrgen_bin, RecordsFollowEachOtherAtTheirVersionsLength)
{
    // Cycling through the list: 4 rounds of 0,1,2,3,4,5,9 and then 0,1.
    // One round is 237+241+274+278+311+439+439 = 2219 bytes.
    const std::string cycled = generate("--format bin --count 30 --versions 0,1,2,3,4,5,9");
    EXPECT_EQ(cycled.size(), 4u * 2219 + 237 + 241);
    std::vector<Cfile_record> recs;
    ASSERT_TRUE(decodeFile(cycled, recs));
    ASSERT_EQ(recs.size(), 30u);
    const uint32_t order[] = {0, 1, 2, 3, 4, 5, 9};
    // The list has seven entries, so record 7 starts again with version 0, and record 29, the
    // last, has version 1.
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].version, order[i % 7]) << i;
    }

    // 4294967295 is the largest value the version field can hold. It must be stored unchanged and
    // give a record of the length of version 5.
    const std::string picked = generate("--format bin --count 400 --versions 3,4294967295,0 --random-versions");
    ASSERT_TRUE(decodeFile(picked, recs));
    ASSERT_EQ(recs.size(), 400u);
    std::multiset<uint32_t> versions;
    size_t total = 0;
    for (const Cfile_record &r : recs) {
        versions.insert(r.version);
        total += recordLength(r.version);
    }
    EXPECT_EQ(total, picked.size());
    // The three counts adding up to 400 means that no other version turned up.
    EXPECT_EQ(versions.count(3) + versions.count(4294967295u) + versions.count(0), 400u);
    for (uint32_t v : {3u, 4294967295u, 0u}) {
        // An even choice gives about 133 of each; 80 leaves ample room for chance but catches a
        // list entry that is hardly picked.
        EXPECT_GT(versions.count(v), 80u) << v;
    }

    EXPECT_EQ(generate("--format bin --count 0"), "");
    // Without --versions the records have the full length of 439 bytes.
    EXPECT_EQ(generate("--format bin --count 7").size(), 7u * 439);
}

TEST(cdrgen_bin, FileHoldsTheGeneratedRecords)
{
    struct {
        const char *args;
        // States the same as args, for the generator called in this process. The two have to be
        // changed together.
        Ccdr_gen_options opt;
    } cases[] = {
        {"--count 120 --seed 77 --versions 0,1,2,3,4,5,9 --blank-every 4 --profile flat",
         [] { auto o = options(77, 120, {0, 1, 2, 3, 4, 5, 9}); o.blankEvery = 4; o.profile = CDRGEN_PROFILE_FLAT; return o; }()},
        {"--count 120 --seed 5 --versions 5,2 --random-versions --nasty --start 1792891800",
         [] { auto o = options(5, 120, {5, 2}); o.randomVersions = true; o.nastyFci = true; o.start = kAutumnNight; return o; }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // The records are compared in full in both rounds, so the filler must not alter a field or
        // its closing zero.
        for (bool dirty : {false, true}) {
            const std::string bytes = generate(std::string("--format bin ") + c.args + (dirty ? " --dirty-padding" : ""));
            std::vector<Cfile_record> recs;
            ASSERT_TRUE(decodeFile(bytes, recs));
            ASSERT_EQ(recs.size(), c.opt.count);
            Ccdr_gen_record g;
            for (uint32_t i = 0; i < c.opt.count; ++i) {
                cdrGenRecord(c.opt, i, g);
                expectSameRecord(recs[i], g, i);
            }
            // The caller number field of the first record: after its zero,
            // zero bytes or filler, as asked.
            const size_t end = 37 + recs[0].caller.size() + 1;
            EXPECT_EQ(bytes.substr(end, 70 - end).find_first_not_of('\0') != std::string::npos, dirty);
        }
    }
}

// Calls the encoder directly with values chosen so that a field at a wrong offset or in a wrong
// byte order shows in the bytes.
TEST(cdrgen_bin, EncoderPutsFieldsAtTheirOffsets)
{
    Ccdr_gen_record g;
    // Clears the whole record, so that the texts copied in below are closed by a zero and the
    // fields not set are empty.
    std::memset(&g, 0, sizeof g);
    g.flags = 0x0401 | CDRGEN_ADDRESS_A;
    for (int i = 0; i < 8; ++i)
        g.reserved1[i] = static_cast<unsigned char>(0xA0 + i);
    g.direction = 255;
    g.setup_time = 0xFFFFFFFFu;
    // Four different bytes, so that a swapped order cannot go unnoticed; they must come out as 04
    // 03 02 01.
    g.alert_time = 0x01020304u;
    g.connect_time = 0x80000000u;
    g.release_time = 7;
    g.duration = 3600;
    std::strcpy(g.caller_number, "0301234567");
    std::strcpy(g.called_number, "12345678901234567890123456789012"); // 32: full width
    // 64 characters fill the 65 bytes of the field up to the closing zero, which comes from the
    // memset.
    std::memset(g.address_a, 'a', 64);
    std::memcpy(g.reserved2, "\x09\x08\x07\x06", 4);
    // A negative fee is stored as a 32-bit two's complement number: -2 becomes FE FF FF FF.
    g.fee = -2;
    std::strcpy(g.external_line, "SIP-Trunk-1");
    g.service = 17;
    std::strcpy(g.dialed_number, "00301234567");
    std::strcpy(g.FCI, "2001");

    struct {
        uint32_t version;
        size_t length;
    } cases[] = {{0, 237}, {1, 241}, {2, 274}, {3, 278}, {4, 311}, {5, 439}, {9, 439}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        g.version = c.version;
        // The 16 bytes beyond the longest record, and the filler 0xEE throughout, show whether the
        // encoder writes past the record's end.
        unsigned char buf[CDRGEN_BIN_MAX_RECORD + 16];
        std::memset(buf, 0xEE, sizeof buf);
        ASSERT_EQ(cdrEncodeBin(g, false, buf), c.length);
        const std::string b(reinterpret_cast<const char *>(buf), sizeof buf);
        std::string version(4, '\0');
        // The versions in the table are below 128, so the first of the four bytes holds the value
        // and the rest are zero.
        version[0] = static_cast<char>(c.version);
        EXPECT_EQ(b.substr(0, 4), version);
        // The address flag adds 0x0100 to 0x0401, giving 0x0501 and so the bytes 01 05 00 00. The
        // length is passed because the text holds zeros.
        EXPECT_EQ(b.substr(4, 4), std::string("\x01\x05\0\0", 4));
        EXPECT_EQ(b.substr(8, 8), "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7");
        // One byte of direction and five numbers of four bytes make the 21. The last of them is
        // the duration: 3600 is 0x0E10, stored as 10 0E 00 00.
        EXPECT_EQ(b.substr(16, 21), std::string("\xFF"
                                                "\xFF\xFF\xFF\xFF"
                                                "\x04\x03\x02\x01"
                                                "\0\0\0\x80"
                                                "\x07\0\0\0"
                                                "\x10\x0E\0\0",
                                                21));
        EXPECT_EQ(b.substr(37, 33), std::string("0301234567") + std::string(23, '\0'));
        EXPECT_EQ(b.substr(70, 33), std::string("12345678901234567890123456789012") + '\0');
        EXPECT_EQ(b.substr(103, 65), std::string(64, 'a') + '\0');
        EXPECT_EQ(b.substr(168, 65), std::string(65, '\0'));
        EXPECT_EQ(b.substr(233, 4), "\x09\x08\x07\x06");
        // From here on a field is tested only where the version has it. In a shorter record these
        // places still hold the 0xEE, which the last check of the loop looks at.
        if (c.version >= 1) {
            EXPECT_EQ(b.substr(237, 4), "\xFE\xFF\xFF\xFF");
        }
        if (c.version >= 2) {
            EXPECT_EQ(b.substr(241, 33), std::string("SIP-Trunk-1") + std::string(22, '\0'));
        }
        if (c.version >= 3) {
            EXPECT_EQ(b.substr(274, 4), std::string("\x11\0\0\0", 4));
        }
        if (c.version >= 4) {
            EXPECT_EQ(b.substr(278, 33), std::string("00301234567") + std::string(22, '\0'));
        }
        if (c.version >= 5) {
            EXPECT_EQ(b.substr(311, 128), std::string("2001") + std::string(124, '\0'));
        }
        // Nothing past the record's own length, whatever the record holds.
        EXPECT_EQ(b.find_first_not_of('\xEE', c.length), std::string::npos);
    }
}

TEST(cdrgen_bin, RecordsArePlausibleCalls)
{
    for (Ecdr_gen_profile profile : {CDRGEN_PROFILE_FLAT, CDRGEN_PROFILE_BUSINESS}) {
        SCOPED_TRACE(profile == CDRGEN_PROFILE_FLAT ? "flat" : "business");
        // 6000 records are enough for the rare kinds counted below to appear several times in each
        // profile.
        Ccdr_gen_options o = options(2024, 6000, {0, 1, 2, 3, 4, 5, 9});
        o.profile = profile;
        o.randomVersions = true;
        o.blankEvery = 13;
        Ccdr_gen_record g;
        std::set<uint32_t> directions;
        int unanswered = 0, noAddressFlag = 0, bothAddressFlags = 0, bit1 = 0, bit400 = 0, withheld = 0, fees = 0,
            longFci = 0, fullWidthLine = 0;
        uint32_t lastSetup = 0;
        for (uint32_t i = 0; i < o.count; ++i) {
            cdrGenRecord(o, i, g);
            SCOPED_TRACE("record " + std::to_string(i));
            directions.insert(g.direction);

            // Times in order, the duration from connect to release.
            ASSERT_TRUE((g.flags & CDRGEN_SETUP_TIME) && (g.flags & CDRGEN_RELEASE_TIME));
            EXPECT_GE(g.setup_time, o.start);
            EXPECT_LT(g.setup_time, o.start + o.span);
            // Records must come in the order of their setup times; equal times are allowed.
            EXPECT_GE(g.setup_time, lastSetup);
            lastSetup = g.setup_time;
            uint32_t t = g.setup_time;
            // t is the latest time seen so far. A time whose flag is clear is passed over, so
            // without an alert the connect time is compared with the setup time directly.
            for (auto ft : {std::make_pair(CDRGEN_ALERT_TIME, g.alert_time), std::make_pair(CDRGEN_CONNECT_TIME, g.connect_time)})
                if (g.flags & ft.first) {
                    EXPECT_GE(ft.second, t);
                    t = ft.second;
                }
            EXPECT_GE(g.release_time, t);
            EXPECT_LE(g.release_time - g.setup_time, CDRGEN_MAX_CALL_SECONDS);
            if (g.flags & CDRGEN_CONNECT_TIME) {
                EXPECT_EQ(g.duration, g.release_time - g.connect_time);
            } else {
                EXPECT_EQ(g.duration, 0u);
                ++unanswered;
            }

            // Flags tell exactly which texts are there.
            const bool blank = cdrGenIsBlankIndex(o, i);
            // The index counts from 0, so with 13 the first blank record is the one at index 12.
            EXPECT_EQ(blank, (i + 1) % 13 == 0);
            // A record is blank when both numbers are. A blank caller alone is an ordinary call,
            // counted below as withheld.
            EXPECT_EQ(isBlank(g.caller_number) && isBlank(g.called_number), blank);
            EXPECT_EQ(!isBlank(g.caller_number), (g.flags & CDRGEN_CALLER_NUMBER) != 0);
            EXPECT_EQ(!isBlank(g.called_number), (g.flags & CDRGEN_CALLED_NUMBER) != 0);
            EXPECT_EQ(!isBlank(g.dialed_number), (g.flags & CDRGEN_DIALED_NUMBER) != 0);
            EXPECT_EQ(!isBlank(g.external_line), (g.flags & CDRGEN_EXTERNAL_LINE) != 0);
            // Tested in one direction only: a flag promises a text, while a text without its flag
            // is not looked at.
            if (g.flags & CDRGEN_ADDRESS_A) {
                EXPECT_NE(g.address_a[0], '\0');
            }
            if (g.flags & CDRGEN_ADDRESS_B) {
                EXPECT_NE(g.address_b[0], '\0');
            }
            noAddressFlag += (g.flags & (CDRGEN_ADDRESS_A | CDRGEN_ADDRESS_B)) == 0;
            bothAddressFlags += (g.flags & (CDRGEN_ADDRESS_A | CDRGEN_ADDRESS_B)) == (CDRGEN_ADDRESS_A | CDRGEN_ADDRESS_B);
            bit1 += (g.flags & 0x0001) != 0;
            bit400 += (g.flags & 0x0400) != 0;
            withheld += !blank && isBlank(g.caller_number);
            fees += g.fee != 0;
            // 127 characters are the most that the 128 bytes of the FCI field can hold with the
            // closing zero, as 32 are for the external line.
            longFci += std::strlen(g.FCI) == 127;
            fullWidthLine += std::strlen(g.external_line) == 32;

            // Numbers look like numbers, addresses like IP:port.
            for (const char *number : {g.caller_number, g.called_number, g.dialed_number})
                if (!isBlank(number)) {
                    // The run of permitted characters must be as long as the text, so one other
                    // character fails it.
                    EXPECT_EQ(std::strspn(number, "0123456789+*#"), std::strlen(number)) << number;
                }
            for (const char *addr : {g.address_a, g.address_b}) {
                if (addr[0] == '\0')
                    continue;
                // The port follows the last colon, so colons within the address itself do no harm.
                const char *colon = std::strrchr(addr, ':');
                ASSERT_NE(colon, nullptr) << addr;
                const int port = std::atoi(colon + 1);
                EXPECT_TRUE(port >= 1024 && port <= 65535) << addr;
            }

            // No value can break a CSV line or its column split.
            for (const char *text : {g.caller_number, g.called_number, g.dialed_number, g.address_a, g.address_b,
                                     g.external_line, g.FCI})
                EXPECT_EQ(std::strpbrk(text, ",\"\r\n"), nullptr) << text;

            // A version lacks its later fields entirely.
            if (g.version < 1) {
                EXPECT_EQ(g.fee, 0);
            }
            if (g.version < 2) {
                EXPECT_EQ(g.external_line[0], '\0');
            }
            if (g.version < 3) {
                EXPECT_EQ(g.service, 0u);
            }
            if (g.version < 4) {
                EXPECT_EQ(g.dialed_number[0], '\0');
            }
            if (g.version < 5) {
                EXPECT_EQ(g.FCI[0], '\0');
            }
            // The generator uses the lowest 14 bits of the flags and must leave the higher ones
            // clear.
            EXPECT_EQ(g.flags & ~0x3FFFu, 0u);
        }
        for (uint32_t d : {0u, 1u, 2u, 3u}) {
            EXPECT_EQ(directions.count(d), 1u) << d;
        }
        // Each kind the viewer treats apart turns up more than once.
        for (int n : {unanswered, noAddressFlag, bothAddressFlags, bit1, bit400, withheld, fees, longFci, fullWidthLine}) {
            EXPECT_GT(n, 5);
        }
    }
}

// ---- the day's profile ----

// The calls of each hour of the day, the hours counted from the start.
std::vector<uint32_t> callsPerHour(const std::vector<Cfile_record> &recs, uint32_t start)
{
    std::vector<uint32_t> calls(24, 0);
    // The hour is counted from start, not from midnight: with a start at 01:30, a call at 02:45 is
    // 4500 seconds in and counts for hour 1. The remainder lets later days add to the same 24
    // hours.
    for (const Cfile_record &r : recs)
        ++calls[(r.setup - start) % 86400 / 3600];
    return calls;
}

// The 64-bit FNV-1a hash: each byte is mixed in by an exclusive or before the multiplication. The
// cast keeps a byte from 0x80 up from being widened as a negative number.
uint64_t fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

TEST(cdrgen_profile, FlatGivesTheFilesOfBefore)
{
    // Taken from the generator as it was before it had profiles: the tests
    // and benchmarks that ask for the flat day rely on these very bytes.
    struct {
        // The times in CSV lines are local, so the file's bytes depend on the zone, and it has to
        // be fixed for the hash to hold on other machines.
        const char *tz;
        const char *args;
        size_t size;
        uint64_t hash;
    } files[] = {
        {"UTC0", "--format bin --count 400 --seed 42 --versions 0,1,2,3,4,5,9 --random-versions --blank-every 5 --nasty "
                 "--dirty-padding --profile flat",
         126120, 0x018b118c7912949bull},
        {"Europe/Berlin", "--format csv --count 400 --seed 9 --start '2026-10-25 00:00' --span 172800 --blank-every 7 "
                          "--profile flat",
         65607, 0x4ad219c4d237eec0ull},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.args);
        Ctz_guard tz(f.tz);
        const std::string bytes = generate(f.args);
        // The size is compared first because it tells more than a hash: a different size points to
        // a changed layout, an equal one to changed values.
        EXPECT_EQ(bytes.size(), f.size);
        EXPECT_EQ(fnv1a(bytes), f.hash);
    }

    // As many calls in every hour, over a day and over two from a half hour.
    struct {
        const char *args;
        uint32_t start;
        uint32_t perHour;
    } days[] = {
        {"--count 2400", kSpringDay, 100},
        {"--count 4800 --start 1792891800 --span 172800", kAutumnNight, 200},
    };
    for (const auto &d : days) {
        SCOPED_TRACE(d.args);
        std::vector<Cfile_record> recs;
        ASSERT_TRUE(decodeFile(generate(std::string("--format bin --versions 0 --profile flat ") + d.args), recs));
        // Exact, since the flat profile places the records evenly: 2400 calls give 100 for each of
        // 24 hours, 4800 over two days 200.
        EXPECT_EQ(callsPerHour(recs, d.start), std::vector<uint32_t>(24, d.perHour));
    }
}

TEST(cdrgen_profile, BusinessHoursFollowTheWorkingDay)
{
    struct {
        const char *args;
        uint32_t start, span, count;
    } cases[] = {
        {"--count 48000", kSpringDay, 86400, 48000},
        // Three days from midnight in Berlin: the day repeats from the start.
        {"--count 60000 --start '2026-10-24 22:00' --span 259200", 1792879200, 259200, 60000},
        // Half a day from a half hour: only the night and the morning.
        {"--count 20000 --start 1792891800 --span 43200", kAutumnNight, 43200, 20000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::vector<Cfile_record> recs;
        ASSERT_TRUE(decodeFile(generate(std::string("--format bin --versions 0 --seed 5 ") + c.args), recs));
        ASSERT_EQ(recs.size(), c.count);
        // Each hour's share of the span's weight, within a call or two
        // per day: records are placed by their share, not drawn at will.
        double weight[24] = {}, total = 0;
        // Adds up the weights of the hours the span really covers. Half a day has 12 hours, so
        // hours 12 to 23 keep the weight 0 and must have next to no calls; in three days each hour
        // counts three times.
        for (uint32_t h = 0; h < c.span / 3600; ++h) {
            weight[h % 24] += cdrGenHour(CDRGEN_PROFILE_BUSINESS, h % 24).weight;
            total += cdrGenHour(CDRGEN_PROFILE_BUSINESS, h % 24).weight;
        }
        const std::vector<uint32_t> calls = callsPerHour(recs, c.start);
        for (uint32_t h = 0; h < 24; ++h) {
            const double expected = c.count * weight[h] / total;
            // The room allowed grows with the days: 2 calls for half a day, 4 for one day and 8
            // for three.
            EXPECT_NEAR(calls[h], expected, 2.0 * (c.span / 86400 + 1)) << "hour " << h;
        }
        uint32_t last = 0;
        for (const Cfile_record &r : recs) {
            EXPECT_GE(r.setup, last);
            last = r.setup;
            EXPECT_GE(r.setup, c.start);
            EXPECT_LT(r.setup, c.start + c.span);
        }
    }

    // The shape of the day itself, as the calls of a generated day show it.
    std::vector<Cfile_record> recs;
    ASSERT_TRUE(decodeFile(generate("--format bin --versions 0 --count 24000"), recs));
    const std::vector<uint32_t> calls = callsPerHour(recs, kSpringDay);
    for (uint32_t h = 0; h < 6; ++h) {
        // A night hour must have less than a twentieth, 5 %, of the calls between 10:00 and 11:00.
        EXPECT_LT(calls[h] * 20, calls[10]) << "night hour " << h;
    }
    EXPECT_GT(calls[7], 2 * calls[6]) << "the day starts at 7:00";
    // The search covers hours 6 to 12. Subtracting begin, and not the start of the search, gives
    // the hour itself.
    EXPECT_EQ(std::max_element(calls.begin() + 6, calls.begin() + 13) - calls.begin(), 10) << "morning busy hour";
    const long afternoon = std::max_element(calls.begin() + 13, calls.begin() + 18) - calls.begin();
    EXPECT_TRUE(afternoon == 14 || afternoon == 15) << "afternoon busy hour " << afternoon;
    EXPECT_LT(calls[12], calls[11]) << "lunch";
    EXPECT_LT(calls[12], calls[13]) << "lunch";
    // Compares each hour with the next, so the last pair is 22 and 23 and the index stays within
    // the 24.
    for (uint32_t h = 16; h < 23; ++h) {
        EXPECT_GT(calls[h], calls[h + 1]) << "evening hour " << h;
    }
}

TEST(cdrgen_profile, BusinessHoursHaveTheirOwnAnswersAndTalkTimes)
{
    // So many calls are needed because the figures are taken for each hour apart, and the thin
    // hours get a small part of them.
    Ccdr_gen_options o = options(11, 240000, {5});
    std::vector<uint32_t> calls(24), unanswered(24);
    std::vector<std::vector<uint32_t>> talks(24);
    Ccdr_gen_record g;
    for (uint32_t i = 0; i < o.count; ++i) {
        cdrGenRecord(o, i, g);
        // The span is the default single day, so the hour stays below 24 without a remainder.
        const uint32_t h = (g.setup_time - o.start) / 3600;
        ++calls[h];
        if (g.flags & CDRGEN_CONNECT_TIME)
            talks[h].push_back(g.duration);
        else
            ++unanswered[h];
    }
    // The share of unanswered calls in the hours from from up to, but not including, to; share(10,
    // 11) is hour 10 alone.
    auto share = [&](uint32_t from, uint32_t to) {
        uint32_t u = 0, n = 0;
        for (uint32_t h = from; h < to; ++h) {
            u += unanswered[h];
            n += calls[h];
        }
        return static_cast<double>(u) / n;
    };
    // Works on a copy, since nth_element reorders its input and the talks are read again
    // afterwards. The hour must have at least one answered call.
    auto medianTalk = [&](uint32_t h) {
        std::vector<uint32_t> t = talks[h];
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        return static_cast<double>(t[t.size() / 2]);
    };

    // Each hour as its row says: four standard errors and a half per cent.
    for (uint32_t h = 0; h < 24; ++h) {
        const double p = cdrGenHour(CDRGEN_PROFILE_BUSINESS, h).unansweredPerMille / 1000.0;
        // The room for chance shrinks as an hour gets more calls. With p = 0.2 and 10000 calls the
        // standard error is 0.004, so the share may be off by 0.016 + 0.005 = 0.021.
        EXPECT_NEAR(share(h, h + 1), p, 4 * std::sqrt(p * (1 - p) / calls[h]) + 0.005) << "hour " << h;
    }
    // Talk times scaled by the hour's factor: the medians of the busy hours
    // against that of the flat day (277 s: the middle of 61 to 600 s, two
    // fifths in), where the hour has enough answered calls to tell.
    for (uint32_t h = 0; h < 24; ++h) {
        // In a thin hour the median moves too much by chance to be held to 12 %.
        if (talks[h].size() < 3000)
            continue;
        const double expected = 277.0 * cdrGenHour(CDRGEN_PROFILE_BUSINESS, h).durationPerMille / 1000;
        EXPECT_NEAR(medianTalk(h), expected, expected * 0.12) << "hour " << h;
    }
    // What the rows are for: more calls find nobody at night and at lunch,
    // talks in the busy hours run longer than at lunch.
    EXPECT_GT(share(0, 6), share(10, 11) + 0.15);
    EXPECT_GT(share(12, 13), share(10, 11) + 0.08);
    EXPECT_GT(medianTalk(10), 1.5 * medianTalk(12));
    EXPECT_GT(medianTalk(14), 1.5 * medianTalk(12));
}

TEST(cdrgen_profile, BusinessNumbersAreHeavyTailed)
{
    // Every seed: the top 1 % of the numbers make a third of the calls or
    // more, and most numbers make one or two.
    for (const char *seed : {"1", "2", "77", "0xfeed"}) {
        SCOPED_TRACE(seed);
        std::vector<Cfile_record> recs;
        ASSERT_TRUE(decodeFile(generate(std::string("--format bin --versions 0 --count 40000 --seed ") + seed), recs));
        std::map<std::string, uint32_t> callsOf;
        uint32_t total = 0;
        // Callers and called numbers go into one count, so a call adds up to 2 to the total. Blank
        // numbers are left out, as they would otherwise look like one very busy number.
        for (const Cfile_record &r : recs)
            for (const std::string *number : {&r.caller, &r.called})
                if (!isBlank(number->c_str())) {
                    ++callsOf[*number];
                    ++total;
                }
        std::vector<uint32_t> counts;
        for (const auto &n : callsOf)
            counts.push_back(n.second);
        // Sorting through the reverse iterators puts the largest counts first, so the top of the
        // list is at begin.
        std::sort(counts.rbegin(), counts.rend());
        const size_t top = std::max<size_t>(1, counts.size() / 100);
        const uint32_t topCalls = std::accumulate(counts.begin(), counts.begin() + top, 0u);
        EXPECT_GT(topCalls, total / 3) << counts.size() << " numbers";
        // The middle of the sorted list: if it is at most 2, at least half of the numbers make one
        // or two calls.
        EXPECT_LE(counts[counts.size() / 2], 2u);
    }
}

// ---- CSV files ----

TEST(cdrgen_csv, HeaderThenOneCrlfLinePerRecordTheViewerWouldSave)
{
    // lines does not count the header. With every seventh of 500 records blank, 500 / 7 = 71 give
    // no line and 429 remain; a count of 0 leaves the header alone.
    struct {
        const char *args;
        size_t lines;
    } cases[] = {
        {"--count 500 --blank-every 7", 500 - 71},
        {"--count 500 --versions 0,5 --random-versions", 500},
        {"--count 0", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string file = generate(std::string("--format csv ") + c.args);
        const std::string header = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                                   "alert_time,connect_time,release_time,external_line,service,address,FCI\r\n";
        ASSERT_EQ(file.compare(0, header.size(), header), 0);
        const std::vector<std::string> lines = csvLines(file);
        ASSERT_EQ(lines.size(), c.lines + 1);
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string &line = lines[i];
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            // 14 columns need 13 commas. This holds because these cases do not ask for --nasty,
            // which puts commas into the last column.
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 13) << line;
            const std::vector<std::string> f = csvFields(line);
            // The direction, the duration and the service are written without quotes and without a
            // sign; the fee below may be negative.
            for (int n : {0, 4, 11}) {
                EXPECT_EQ(f[n].find_first_not_of("0123456789"), std::string::npos) << line;
            }
            EXPECT_EQ(f[5].find_first_not_of("-0123456789"), std::string::npos) << line;
            for (int n : {1, 2, 3, 6, 7, 8, 9, 10, 12, 13}) {
                ASSERT_GE(f[n].size(), 2u) << line;
                EXPECT_EQ(f[n].front(), '"') << line;
                EXPECT_EQ(f[n].back(), '"') << line;
                // The next quote after the opening one must be the last character, so there is
                // none within the text.
                EXPECT_EQ(f[n].find('"', 1), f[n].size() - 1) << line;
            }
        }
    }
}

TEST(cdrgen_csv, LinesCarryTheGeneratedRecords)
{
    struct {
        const char *tz; // nullptr: as the test runs
        const char *args;
        Ccdr_gen_options opt;
    } cases[] = {
        // The autumn night: a local hour that happens twice in Berlin.
        {"Europe/Berlin", "--count 400 --seed 31 --blank-every 9 --start 1792891800 --span 7200 --profile flat",
         [] { auto o = options(31, 400); o.blankEvery = 9; o.start = kAutumnNight; o.span = 7200; o.profile = CDRGEN_PROFILE_FLAT; return o; }()},
        {nullptr, "--count 400 --seed 8 --versions 0,1,2,3,4,5 --nasty",
         [] { auto o = options(8, 400, {0, 1, 2, 3, 4, 5}); o.nastyFci = true; return o; }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // Must be made before generate and last until the end of the turn: cdrgen takes TZ from
        // it, and so does the formatting in expectCsvLineOf.
        Ctz_guard tz(c.tz);
        const std::vector<std::string> lines = csvLines(generate(std::string("--format csv ") + c.args));
        Ccdr_gen_record g;
        size_t next = 1, nastyLines = 0;
        for (uint32_t i = 0; i < c.opt.count; ++i) {
            cdrGenRecord(c.opt, i, g);
            // A record without numbers has no line, so the generator's index moves on while next
            // stays where it is.
            if (isBlank(g.caller_number) && isBlank(g.called_number))
                continue;
            ASSERT_LT(next, lines.size());
            expectCsvLineOf(lines[next], g, i);
            nastyLines += std::strpbrk(g.FCI, ",\"") != nullptr;
            ++next;
        }
        // Reached only if the file holds no line beyond those of the records.
        EXPECT_EQ(next, lines.size());
        // Shows that --nasty really produced commas or quotes to test with, and that without it
        // there are none.
        EXPECT_EQ(nastyLines > 0, c.opt.nastyFci);
    }
}

TEST(cdrgen_csv, EncoderWritesTheViewersLine)
{
    Ccdr_gen_record base;
    // Clears the flags too, so that a case starts without any and sets those it is about.
    std::memset(&base, 0, sizeof base);
    base.version = 5;
    base.direction = 1;
    std::strcpy(base.caller_number, "0301234567");
    std::strcpy(base.called_number, "2041");
    base.duration = 75;
    base.fee = -12;
    base.setup_time = 1000; // flags clear: the times must not appear
    base.release_time = 2000;
    std::strcpy(base.external_line, "SIP-Trunk-1");
    base.service = 4;
    std::strcpy(base.address_a, "10.0.0.1:5060");
    std::strcpy(base.address_b, "203.0.113.9:5061");
    // The quotes and the comma go into the line as they are, neither doubled nor escaped. A reader
    // can still split it because this is the last column.
    std::strcpy(base.FCI, "say \"hi\", then go");

    struct {
        const char *name;
        // Changes a copy of base, so that a case states only what is different about it.
        void (*change)(Ccdr_gen_record &);
        const char *line; // nullptr: no line at all
    } cases[] = {
        {"address from b", [](Ccdr_gen_record &g) { g.flags = CDRGEN_ADDRESS_B; },
         "1,\"0301234567\",\"\",\"2041\",75,-12,\"\",\"\",\"\",\"\",\"SIP-Trunk-1\",4,\"203.0.113.9:5061\",\"say \"hi\", then go\"\r\n"},
        {"a wins over b", [](Ccdr_gen_record &g) { g.flags = CDRGEN_ADDRESS_A | CDRGEN_ADDRESS_B; },
         "1,\"0301234567\",\"\",\"2041\",75,-12,\"\",\"\",\"\",\"\",\"SIP-Trunk-1\",4,\"10.0.0.1:5060\",\"say \"hi\", then go\"\r\n"},
        {"no address flag", [](Ccdr_gen_record &g) { g.flags = 0x0401; },
         "1,\"0301234567\",\"\",\"2041\",75,-12,\"\",\"\",\"\",\"\",\"SIP-Trunk-1\",4,\"\",\"say \"hi\", then go\"\r\n"},
        {"extremes", [](Ccdr_gen_record &g) {
             // The largest direction that fits its byte, and the ends of the 32-bit ranges, which
             // make these columns their longest: 4294967295 has 10 characters and -2147483648 has
             // 11.
             g.direction = 255;
             g.duration = UINT32_MAX;
             g.fee = INT32_MIN;
             g.service = UINT32_MAX;
             g.caller_number[0] = '\0';
             g.FCI[0] = '\0';
         },
         "255,\"\",\"\",\"2041\",4294967295,-2147483648,\"\",\"\",\"\",\"\",\"SIP-Trunk-1\",4294967295,\"\",\"\"\r\n"},
        {"blank numbers", [](Ccdr_gen_record &g) {
             std::strcpy(g.caller_number, " ");
             std::strcpy(g.called_number, "\t ");
         },
         nullptr},
    };
    // Kept on the heap because the buffer is too large for the stack of a test, and shared by the
    // cases.
    auto scratch = std::make_unique<Czub_tmp_str>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ccdr_gen_record g = base;
        c.change(g);
        char line[CDRGEN_CSV_MAX_LINE];
        // Starts as true, so that the check below passes only if the encoder clears it, also for a
        // record that gives no line.
        bool tooLong = true;
        const size_t n = cdrEncodeCsv(g, *scratch, line, &tooLong);
        EXPECT_FALSE(tooLong);
        // The length comes from the encoder and not from a closing zero. A record with blank
        // numbers has to return 0, which makes the text empty.
        EXPECT_EQ(std::string(line, n), c.line ? c.line : "");
    }
}

} // namespace
