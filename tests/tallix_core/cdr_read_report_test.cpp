// The report of what Open read: damaged files built byte by byte, each with
// what it must report, worked out by hand; the generator's files, which
// must report nothing; a CSV file with LF line ends, which must read as the
// same file with CR LF.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdr_write.h"
#include "generated_records.h"
#include "scratch_dir.h"
#include "test_env.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "zub3/zub_str.h"

namespace {

// ---- binary records, byte by byte ----

enum : size_t {
    // Byte offsets in a version 5 record, the longest layout. The widths follow from them: the
    // caller's 33 bytes run from 37 to 70, and the 128 bytes of FCI from 311 to 439, which is
    // LONGEST, so FCI ends the record.
    AT_VERSION = 0, AT_FLAGS = 4, AT_SETUP = 17, AT_RELEASE = 29, AT_DURATION = 33, AT_CALLER = 37,
    AT_CALLED = 70, AT_FCI = 311, LONGEST = 439,
};

// 2026-03-29 08:00:00 UTC, the generator's day.
const uint32_t kSetup = 1774771200;

// Overwrites four bytes in place, lowest byte first, so version 5 becomes 05 00 00 00 whatever the
// byte order of the machine. b must already reach to at + 4; nothing is appended.
void putU32(std::string &b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Fills the whole field: bytes after the text become zero, so nothing of an earlier, longer text
// stays behind. A text longer than width is cut, and one of exactly width bytes leaves no closing
// zero.
void putText(std::string &b, size_t at, size_t width, const std::string &text)
{
    for (size_t i = 0; i < width; ++i)
        b[at + i] = i < text.size() ? text[i] : '\0';
}

// A version 5 record with nothing wrong: a one-minute call.
std::string cleanRecord()
{
    // Fields not set below stay zero, among them the alert and connect times.
    std::string b(LONGEST, '\0');
    putU32(b, AT_VERSION, 5);
    // Only the setup and release times have their flags here. A time counts only under its flag,
    // so the zero alert and connect times are not reported as 1970.
    putU32(b, AT_FLAGS, CDRF_DIRECTION | CDRF_SETUP_TIME | CDRF_RELEASE_TIME | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER);
    putU32(b, AT_SETUP, kSetup);
    // Agrees with the duration of 60 s set next.
    putU32(b, AT_RELEASE, kSetup + 60);
    putU32(b, AT_DURATION, 60);
    putText(b, AT_CALLER, 33, "0301234");
    putText(b, AT_CALLED, 33, "0891234");
    putText(b, AT_FCI, 128, "2001");
    return b;
}

// Record i of the result starts at i * record.size(), which is where the expected byte offsets
// come from; 0 times gives an empty file.
std::string repeated(const std::string &record, int times)
{
    std::string bytes;
    for (int i = 0; i < times; ++i)
        bytes += record;
    return bytes;
}

// Ten records, five of them damaged: one twice over.
std::string flippedFile()
{
    // The index here is the record number in the report, counted from 0, and the offset is index *
    // 439: record 3 is at 1317, record 5 at 2195, record 7 at 3073 and record 8 at 3512.
    std::vector<std::string> records(10, cleanRecord());
    // Inside the text, not after its end: the caller becomes 03, the control byte, then 1234.
    records[1][AT_CALLER + 2] = '\x07';
    // A version above 5 is still read with the longest layout, so the records after this one are
    // found at their usual offsets.
    putU32(records[3], AT_VERSION, 9);
    // The value is 2 147 483 708; taken as a signed 32-bit number it is 60 - 2 147 483 648 = -2
    // 147 483 588, and the report gives both.
    putU32(records[5], AT_DURATION, 0x80000000u + 60);
    // C3 opens a two-byte character, but A cannot continue it. This is the second kind of damage
    // in the same record, so the counts by kind add up to 6 while only 5 records are damaged.
    putText(records[5], AT_FCI, 128, "\xC3" "A");
    // 100 s after the start of 1970, reported as 00:01:40. The setup flag is set in cleanRecord,
    // without which the value would not be looked at.
    putU32(records[7], AT_SETUP, 100);
    // 691 200 s, one day more than the 604 800 s that still pass.
    putU32(records[8], AT_DURATION, 8 * 86400);
    std::string bytes;
    for (const std::string &r : records)
        bytes += r;
    return bytes;
}

// ---- CSV lines ----

const std::string kHeader = CDRGEN_CSV_HEADER; // the generator's, not the viewer's

// A line of the format's 14 fields, without its line end.
std::string csvLine(const std::string &caller, const std::string &fci = "2001",
                    const std::string &setup = "2026-03-29 10:00:00")
{
    // The texts go between the quotes as they are, with inner quotes not doubled: an fci of
    // a,"b",c stays like that in the line. It works as the last field because that field takes the
    // rest of the line.
    return "0,\"" + caller + "\",\"\",\"0891234\",60,0,\"" + setup + "\",\"\",\"\",\"2026-03-29 10:01:00\",\"\",1,\"\",\"" +
           fci + "\"";
}

// The SQL console's Save result as … of "select * from tbl_cdr": the
// table's 13 columns by name, values quoted only where they need it.
const std::string kResultCsv =
    "direction,caller_number,dialed_number,called_number,duration,setup_time,alert_time,connect_time,"
    "release_time,external_line,service,address,FCI\r\n"
    "0,0301234567,,0891234,60,2026-03-29 10:00:00,2026-03-29 10:00:02,2026-03-29 10:00:05,"
    "2026-03-29 10:01:05,SIP-Trunk-1,1,203.0.113.5:5060,2001\r\n"
    "1,+4930123,,201,0,2026-03-29 11:00:00,,,2026-03-29 11:00:09,,1,198.51.100.7:5060,"
    "\"say \"\"hi\"\", then, go\"\r\n"
    "2,100,,101,0,,,,,,0,,\r\n"
    "0,,,,5,,,,,,1,,\r\n";

// One file and all that its report must say. damaged counts records, counts goes by kind, so one
// record with two kinds of damage adds 1 to the first and 2 to the second. An empty summary also
// means that the report must be clean.
struct FileCase {
    const char *name; // the file's name, also the case's
    std::string bytes;
    int64_t records;
    int64_t damaged;
    std::vector<std::pair<ECdrDamage, int64_t>> counts; // kinds not named: none
    bool headerMissing;
    bool lf;
    uint64_t tailBytes;
    std::string summary;
    std::string text;
};

// GoogleTest finds this overload by the argument's type and prints the name for a failed case,
// instead of the raw bytes of the struct.
void PrintTo(const FileCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<FileCase> fileCases()
{
    // All 14 fields are there, so the missing numbers are all there is to report. The empty line
    // before it in blank.csv has one field and no number, and so counts under two kinds but as one
    // damaged line.
    const std::string noNumbers = "0,\"\",\"\",\"\",60,0,\"\",\"\",\"\",\"\",\"\",1,\"\",\"\"";
    return {
        {"flipped.cdr", flippedFile(), 10, 5,
         {{CDR_DAMAGE_VERSION, 1}, {CDR_DAMAGE_TEXT, 2}, {CDR_DAMAGE_TIME, 1}, {CDR_DAMAGE_NEGATIVE_DURATION, 1},
          {CDR_DAMAGE_LONG_DURATION, 1}},
         false, false, 0, "5 look damaged in flipped.cdr",
         "flipped.cdr: 10 records, 5 look damaged\n"
         "  unknown version (above 5): 1\n"
         "    record 3 at byte 1 317: version 9\n"
         "  control bytes or bytes that are not UTF-8 in a text: 2\n"
         "    record 1 at byte 439: a control byte in caller_number\n"
         "    record 5 at byte 2 195: bytes that are not UTF-8 in FCI\n"
         "  a time outside the years 1990 to 2100: 1\n"
         "    record 7 at byte 3 073: setup_time 1970-01-01 00:01:40\n"
         "  a duration of 2^31 s or more, shown negative: 1\n"
         "    record 5 at byte 2 195: duration 2 147 483 708 s, shown as -2 147 483 588\n"
         "  a duration over 7 days: 1\n"
         "    record 8 at byte 3 512: duration 691 200 s\n"},
        // Version 0 records of zeros, the last one cut short.
        {"zeros.cdr", std::string(6 * 237 + 100, '\0'), 7, 7, {{CDR_DAMAGE_CUT, 1}, {CDR_DAMAGE_NO_NUMBERS, 7}},
         false, false, 0, "zeros.cdr is probably not a CDR file (7 of 7 look damaged)",
         "zeros.cdr: 7 records, 7 look damaged\n"
         "  probably not a CDR file: more than half of it looks damaged\n"
         "  cut short by the end of the file: 1\n"
         "    record 6 at byte 1 422: 137 bytes missing\n"
         "  no caller or called number, left out: 7\n"
         "    record 0 at byte 0\n"
         "    record 1 at byte 237\n"
         "    record 2 at byte 474\n"
         "    record 3 at byte 711\n"
         "    record 4 at byte 948\n"
         "    and 2 more\n"},
        {"v6.cdr",
         [] {
             // Right but for its version, so that the version is the only kind of damage the
             // report may name.
             std::string r = cleanRecord();
             putU32(r, AT_VERSION, 6);
             // The records are expected at 0, 439 and 878, which holds only if version 6 is read
             // with the length of version 5.
             return repeated(r, 3);
         }(),
         3, 3, {{CDR_DAMAGE_VERSION, 3}}, false, false, 0, "v6.cdr is probably not a CDR file (3 of 3 look damaged)",
         "v6.cdr: 3 records, 3 look damaged\n"
         "  probably not a CDR file: more than half of it looks damaged\n"
         "  unknown version (above 5): 3\n"
         "    record 0 at byte 0: version 6\n"
         "    record 1 at byte 439: version 6\n"
         "    record 2 at byte 878: version 6\n"},
        {"empty.cdr", "", 0, 0, {}, false, false, 0, "", "empty.cdr: 0 records, none look damaged\n"},
        {"clean.cdr", repeated(cleanRecord(), 2), 2, 0, {}, false, false, 0, "",
         "clean.cdr: 2 records, none look damaged\n"},

        // Read by the names of its first line, the quoted FCI in RFC 4180
        // quoting: only the line without numbers is told.
        {"result.csv", kResultCsv, 4, 1, {{CDR_DAMAGE_NO_NUMBERS, 1}}, false, false, 0,
         "1 looks damaged in result.csv",
         "result.csv: 4 lines, 1 looks damaged\n"
         "  no caller or called number, left out: 1\n"
         "    line 5\n"},
        {"short.csv", kHeader + csvLine("1") + "\r\n0,\"5\",\"\"\r\n" + csvLine("2") + "\r\n", 3, 1,
         {{CDR_DAMAGE_FIELDS, 1}}, false, false, 0, "1 looks damaged in short.csv",
         "short.csv: 3 lines, 1 looks damaged\n"
         "  not 14 fields: 1\n"
         "    line 3: 3 fields\n"},
        {"header.csv", kHeader, 0, 0, {}, false, false, 0, "", "header.csv: 0 lines, none look damaged\n"},
        {"bare_header.csv", kHeader.substr(0, kHeader.size() - 2), 0, 0, {}, false, false, 0, "",
         "bare_header.csv: 0 lines, none look damaged\n"},
        {"lf.csv", kHeader.substr(0, kHeader.size() - 2) + "\n" + csvLine("1") + "\n" + csvLine("2") + "\n", 2, 0, {},
         false, true, 0, "lf.csv read with LF line ends",
         "lf.csv: 2 lines, none look damaged, read with LF line ends\n"},
        {"lf_tail.csv", kHeader.substr(0, kHeader.size() - 2) + "\n" + csvLine("1") + "\n" + csvLine("2"), 1, 0, {},
         false, true, csvLine("2").size(),
         "lf_tail.csv ends in text without a line end, not read; lf_tail.csv read with LF line ends",
         "lf_tail.csv: 1 line, none look damaged, read with LF line ends\n"
         "  text after the last line end, not read: " +
             std::to_string(csvLine("2").size()) + " bytes at line 3\n"},
        // With one CR LF the file reads as it always did: the LF is part
        // of the line, the second line part of the first one's FCI.
        {"bare_lf.csv", kHeader + csvLine("0") + "\r\n" + csvLine("1") + "\n" + csvLine("2") + "\r\n", 2, 1,
         {{CDR_DAMAGE_TEXT, 1}}, false, false, 0, "1 looks damaged in bare_lf.csv",
         "bare_lf.csv: 2 lines, 1 looks damaged\n"
         "  control bytes or bytes that are not UTF-8 in a text: 1\n"
         "    line 3: a control byte in the line\n"},
        {"latin1.csv", kHeader + csvLine("1") + "\r\n" + csvLine("2", "Z\xFCrich") + "\r\n", 2, 1,
         {{CDR_DAMAGE_TEXT, 1}}, false, false, 0, "1 looks damaged in latin1.csv",
         "latin1.csv: 2 lines, 1 looks damaged\n"
         "  control bytes or bytes that are not UTF-8 in a text: 1\n"
         "    line 3: bytes that are not UTF-8 in the line\n"},
        {"tail.csv", kHeader + csvLine("1") + "\r\n0,\"7\"", 1, 0, {}, false, false, 5,
         "tail.csv ends in text without a line end, not read",
         "tail.csv: 1 line, none look damaged\n"
         "  text after the last line end, not read: 5 bytes at line 3\n"},
        {"blank.csv", kHeader + csvLine("1") + "\r\n\r\n" + noNumbers + "\r\n" + csvLine("2") + "\r\n", 4, 2,
         {{CDR_DAMAGE_FIELDS, 1}, {CDR_DAMAGE_NO_NUMBERS, 2}}, false, false, 0, "2 look damaged in blank.csv",
         "blank.csv: 4 lines, 2 look damaged\n"
         "  not 14 fields: 1\n"
         "    line 3: 1 field\n"
         "  no caller or called number, left out: 2\n"
         "    line 3\n"
         "    line 4\n"},
        // A time text of no form known is told by its text, not as 1970.
        {"date.csv", kHeader + csvLine("1") + "\r\n" + csvLine("2", "2001", "yesterday") + "\r\n", 2, 1,
         {{CDR_DAMAGE_TIME_FORM, 1}}, false, false, 0,
         "1 looks damaged in date.csv; date.csv has times in a form not read, such as setup_time \"yesterday\"",
         "date.csv: 2 lines, 1 looks damaged\n"
         "  a time in a form not read, taken as 1970: 1\n"
         "    line 3: setup_time \"yesterday\"\n"},
        // The last field takes the rest of the line: its commas are no
        // fields of their own.
        {"commas.csv", kHeader + csvLine("1", "a,\"b\",c") + "\r\n" + csvLine("2", "trailing comma,") + "\r\n", 2, 0,
         {}, false, false, 0, "", "commas.csv: 2 lines, none look damaged\n"},
        {"no_header.csv", csvLine("1") + "\r\n" + csvLine("2") + "\r\n", 1, 0, {}, true, false, 0,
         "no_header.csv does not begin with the CDR header",
         "no_header.csv: 1 line, none look damaged\n"
         "  the first line is not the CDR header: it was not read, and the columns may be misplaced\n"},
        {"empty.csv", "", 0, 0, {}, false, false, 0, "", "empty.csv: 0 lines, none look damaged\n"},
    };
}

// Reads path as Open does, counting the records that give rows; -1 when
// it was not read.
int64_t readRows(const std::string &path, Ccdr_read_report &report)
{
    // Counts rows, not records: a record without caller and called number is in report.records()
    // but does not reach onRecord.
    int64_t rows = 0;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&rows](const Ccdr_record &) { ++rows; };
    // -1 keeps a file that was not read apart from one that was read and gave no rows.
    return CdrReadFile(path.c_str(), hooks, report) == CDR_READ_DONE ? rows : -1;
}

// Each case runs as a test of its own with a fresh scratch directory, so files of different cases
// never meet.
class CdrReadReportFile : public testing::TestWithParam<FileCase> {
protected:
    // A fatal failure here keeps the test body from running, so nothing is written when there is
    // no directory.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    ScratchDir m_dir;
};

// Writes the case's bytes, checks the file without any hooks and compares every part of the
// report, down to the full text.
TEST_P(CdrReadReportFile, ReportsEveryKindWithItsPlaces)
{
    const ScopedZone utc("UTC0"); // times show as the table shows them, in local time
    const FileCase &c = GetParam();
    // The name matters twice: its ending decides whether the bytes are read as binary records or
    // as CSV, and the report repeats it in its texts.
    const std::string path = m_dir.file(c.name);
    ASSERT_TRUE(writeBytes(path, c.bytes));

    Ccdr_read_report report;
    ASSERT_EQ(CdrCheckFile(path.c_str(), report), CDR_READ_DONE);
    EXPECT_EQ(report.name(), c.name);
    EXPECT_EQ(report.records(), c.records);
    EXPECT_EQ(report.damaged(), c.damaged);
    // Goes through all kinds, not just those the case names, so a kind reported by mistake fails
    // too.
    for (int k = 0; k < CDR_DAMAGE_KINDS; ++k) {
        const ECdrDamage kind = static_cast<ECdrDamage>(k);
        int64_t expected = 0;
        // A kind that is not in the case's list keeps the expected count of 0.
        for (const auto &count : c.counts)
            expected = count.first == kind ? count.second : expected;
        EXPECT_EQ(report.count(kind), expected) << Ccdr_read_report::kindText(kind);
    }
    EXPECT_EQ(report.headerMissing(), c.headerMissing);
    EXPECT_EQ(report.lfLineEnds(), c.lf);
    EXPECT_EQ(report.tailBytes(), c.tailBytes);
    // Clean asks for more than no damaged records: lf.csv has none, yet its line ends give it a
    // summary, and so it is not clean.
    EXPECT_EQ(report.isClean(), c.summary.empty());
    EXPECT_EQ(report.summary(), c.summary);
    EXPECT_EQ(report.text(), c.text);
}

// The cases are named after their files.
INSTANTIATE_TEST_SUITE_P(Damaged, CdrReadReportFile, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase> &info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, and no name twice: flipped.cdr becomes flipped_cdr.
                             std::string name = info.param.name;
                             for (char &c : name)
                                 c = c == '.' ? '_' : c;
                             return name;
                         });

// The last of three records cut at every field boundary: the reader gives
// what was read, the rest as a reset record has it, so a cut before the
// times or numbers also shows as those being wrong.
TEST(CdrReadReportCut, EveryFieldBoundaryOfTheLastRecord)
{
    // One directory serves all cuts; cut.cdr is written anew for each of them.
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Each cut is the number of bytes left of the last record. At 4 the flags are still zero, so
    // no time is looked at. From 8 on the flags ask for setup and release, and the release time is
    // whole only at 33. The caller is whole at 70. Two missing times in one record still count as
    // 1.
    const struct {
        size_t cut;
        int64_t badTime;   // a time under its flag read as 0
        int64_t noNumbers; // the caller not read yet
    } kCuts[] = {
        {4, 0, 1},   {8, 1, 1},   {16, 1, 1},  {17, 1, 1},  {21, 1, 1},  {25, 1, 1},
        {29, 1, 1},  {33, 0, 1},  {37, 0, 1},  {70, 0, 0},  {103, 0, 0}, {168, 0, 0},
        {233, 0, 0}, {237, 0, 0}, {241, 0, 0}, {274, 0, 0}, {278, 0, 0}, {311, 0, 0},
    };
    for (const auto &c : kCuts) {
        SCOPED_TRACE("cut at " + std::to_string(c.cut));
        const std::string path = dir.file("cut.cdr");
        // The two whole records in front put the cut one at byte 878 and show that damage at the
        // end leaves them alone.
        ASSERT_TRUE(writeBytes(path, repeated(cleanRecord(), 2) + cleanRecord().substr(0, c.cut)));

        Ccdr_read_report report;
        // Without a caller the cut record is counted but gives no row: 2 rows for the cuts up to
        // 37, 3 from 70 on.
        EXPECT_EQ(readRows(path, report), 3 - c.noNumbers);
        EXPECT_EQ(report.records(), 3);
        // One damaged record, though at a cut of 8 it shows under three kinds.
        EXPECT_EQ(report.damaged(), 1);
        EXPECT_EQ(report.count(CDR_DAMAGE_CUT), 1);
        EXPECT_EQ(report.count(CDR_DAMAGE_TIME), c.badTime);
        EXPECT_EQ(report.count(CDR_DAMAGE_NO_NUMBERS), c.noNumbers);
        // Counts are never negative, so a sum of 0 means that each of the four is 0.
        EXPECT_EQ(report.count(CDR_DAMAGE_VERSION) + report.count(CDR_DAMAGE_TEXT) +
                      report.count(CDR_DAMAGE_NEGATIVE_DURATION) + report.count(CDR_DAMAGE_LONG_DURATION),
                  0);
        ASSERT_EQ(report.places(CDR_DAMAGE_CUT).size(), 1u);
        const Ccdr_damage_place &place = report.places(CDR_DAMAGE_CUT)[0];
        // Record numbers start at 0, so the third record is number 2.
        EXPECT_EQ(place.number, 2u);
        EXPECT_EQ(place.offset, 2u * LONGEST);
        // Measured against the full version 5 length, as even the shortest cut keeps the version:
        // a cut at 37 leaves 402 bytes missing.
        EXPECT_EQ(place.detail, std::to_string(LONGEST - c.cut) + " bytes missing");
        // 1 of 3 is not more than half, so the summary does not doubt the file as a whole.
        EXPECT_EQ(report.summary(), "1 looks damaged in cut.cdr");
    }
}

// Random bytes: every record's version is far above 5 and its texts hold
// bytes no text has (the chance that one does not is below 1 in 10^14 per
// record), whatever else they hold.
TEST(CdrReadReportRandom, RandomBytesAreProbablyNoCdrFile)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const int kRecords = 500;
    std::string bytes(kRecords * LONGEST, '\0');
    // A fixed start value gives the same bytes in every run, so a failure can be repeated.
    uint64_t state = 20240611;
    for (char &b : bytes) {
        // A linear congruential generator; the unsigned product wraps at 2^64, which is its
        // modulus.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<char>(state >> 56);
    }
    // Byte 3 is the highest byte of the version, so the bit set here makes it at least 268 435
    // 456. With one length for all, the file splits into exactly 500 records and none is cut, as
    // the counts below require.
    for (int i = 0; i < kRecords; ++i) // versions of 6 and up, so each record has the longest layout
        bytes[i * LONGEST + 3] = static_cast<char>(bytes[i * LONGEST + 3] | 0x10);
    const std::string path = dir.file("random.cdr");
    ASSERT_TRUE(writeBytes(path, bytes));

    Ccdr_read_report report;
    ASSERT_EQ(CdrCheckFile(path.c_str(), report), CDR_READ_DONE);
    EXPECT_EQ(report.records(), kRecords);
    EXPECT_EQ(report.damaged(), kRecords);
    EXPECT_EQ(report.count(CDR_DAMAGE_VERSION), kRecords);
    EXPECT_EQ(report.count(CDR_DAMAGE_TEXT), kRecords);
    EXPECT_EQ(report.count(CDR_DAMAGE_CUT), 0);
    EXPECT_TRUE(report.probablyNotCdr());
    EXPECT_EQ(report.summary(), "random.cdr is probably not a CDR file (500 of 500 look damaged)");
}

// One record's fields at the edges of what looks right.
struct RecordCase {
    const char *name;
    // Applied to a record with nothing wrong in it, so what the report finds comes from this
    // change alone.
    std::function<void(Ccdr_record &)> change;
    ECdrDamage kind; // CDR_DAMAGE_KINDS: nothing to report
    // The text of the one place reported; not compared when there is nothing to report.
    const char *detail;
};

void PrintTo(const RecordCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the field's size from the array type and clears the field first, so nothing of an earlier
// text remains. The copy has no length check of its own: text must be shorter than the field to
// leave a closing zero, as the 127 characters of FullField do in FCI.
template <size_t N>
void setText(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::strlen(text));
}

// Most limits are tried from both sides, the last value that passes and the first that does not,
// so that moving a limit by one fails a case.
std::vector<RecordCase> recordCases()
{
    // Returns a change that holds its own copy of the text. The argument is gone by the time the
    // change runs, so a reference to it would dangle.
    const auto fci = [](std::string text) {
        return [text](Ccdr_record &r) { setText(r.FCI, text.c_str()); };
    };
    // The limits are whole years in UTC: 631152000 is the first second of 1990 and passes, one
    // less is 1989-12-31 23:59:59; 4133980799 is the last second of 2100.
    const auto setup = [](int64_t time) { return [time](Ccdr_record &r) { r.setup_time = time; }; };
    // 7 * 86400 = 604800 s still passes, 604801 does not. From 2^31 on the duration is reported as
    // shown negative and no longer as a long one, so each value falls under a single kind.
    const auto duration = [](uint32_t seconds) { return [seconds](Ccdr_record &r) { r.duration = seconds; }; };
    // The number of kinds, one past the last of them, so it never equals a real kind.
    const ECdrDamage none = CDR_DAMAGE_KINDS;
    // The cases put the byte at index 9, 8 and 7, on both sides of the border between the first
    // eight bytes and the next. A tab and the delete byte 7F count as control bytes too.
    const char *const control = "a control byte in FCI";
    // Being made of high bytes is not enough: C0 AF and E0 80 AF are longer forms of a character
    // that has a shorter one, ED A0 80 would be a surrogate, and F4 90 80 80 lies just above
    // U+10FFFF. In CharacterCutAtTheEnd the character's second byte has no room left in the field.
    const char *const notUtf8 = "bytes that are not UTF-8 in FCI";
    return {
        {"Utf8Name", fci("Z\xC3\xBCrich-Leitung-2"), none, ""},
        {"Utf8FourBytes", fci("smile \xF0\x9F\x98\x80 and \xEF\xBF\xBD"), none, ""},
        {"FullField", fci(std::string(127, 'x')), none, ""},
        {"ControlInSecondWord", fci("abcdefghi\x01"), CDR_DAMAGE_TEXT, control},
        {"Tab", fci("abcdefgh\t"), CDR_DAMAGE_TEXT, control},
        {"DeleteEndingFirstWord", fci("abcdefg\x7F"), CDR_DAMAGE_TEXT, control},
        {"CharacterCutAtTheEnd", fci(std::string(126, 'x') + "\xC3"), CDR_DAMAGE_TEXT, notUtf8},
        {"LoneContinuation", fci("abc\x80"), CDR_DAMAGE_TEXT, notUtf8},
        {"Overlong2", fci("\xC0\xAF"), CDR_DAMAGE_TEXT, notUtf8},
        {"Overlong3", fci("\xE0\x80\xAF"), CDR_DAMAGE_TEXT, notUtf8},
        {"Surrogate", fci("\xED\xA0\x80"), CDR_DAMAGE_TEXT, notUtf8},
        {"AboveLastCharacter", fci("\xF4\x90\x80\x80"), CDR_DAMAGE_TEXT, notUtf8},
        {"NoLeadByte", fci("\xF5\x80\x80\x80"), CDR_DAMAGE_TEXT, notUtf8},
        {"ControlInNumber", [](Ccdr_record &r) { setText(r.dialed_number, "0\x1b" "1"); }, CDR_DAMAGE_TEXT,
         "a control byte in dialed_number"},
        {"First1990", setup(631152000), none, ""},
        {"Before1990", setup(631151999), CDR_DAMAGE_TIME, "setup_time 1989-12-31 23:59:59"},
        {"Last2100", setup(4133980799), none, ""},
        {"After2100", setup(4133980800), CDR_DAMAGE_TIME, "setup_time 2101-01-01 00:00:00"},
        {"TimeWithoutItsFlag", [](Ccdr_record &r) { r.alert_time = 5; }, none, ""},
        {"TimeUnderItsFlag",
         [](Ccdr_record &r) {
             // The same value as in the case before, which reports nothing; the flag set next
             // makes the difference.
             r.alert_time = 5;
             r.flags |= CDRF_ALERT_TIME;
         },
         CDR_DAMAGE_TIME, "alert_time 1970-01-01 00:00:05"},
        {"SevenDays", duration(604800), none, ""},
        {"OverSevenDays", duration(604801), CDR_DAMAGE_LONG_DURATION, "duration 604 801 s"},
        {"LargestPositive", duration(0x7FFFFFFF), CDR_DAMAGE_LONG_DURATION, "duration 2 147 483 647 s"},
        {"ShownNegative", duration(0x80000000u), CDR_DAMAGE_NEGATIVE_DURATION,
         "duration 2 147 483 648 s, shown as -2 147 483 648"},
        {"AllOnes", duration(0xFFFFFFFFu), CDR_DAMAGE_NEGATIVE_DURATION, "duration 4 294 967 295 s, shown as -1"},
        {"BlankNumbers",
         [](Ccdr_record &r) {
             // A blank alone is no number.
             setText(r.caller_number, " ");
             setText(r.called_number, "");
         },
         CDR_DAMAGE_NO_NUMBERS, ""},
    };
}

class CdrReadReportRecord : public testing::TestWithParam<RecordCase> {};

// Gives one record straight to the report, with no file between, and expects exactly the kind
// named or nothing at all.
TEST_P(CdrReadReportRecord, FindsWhatIsOutOfPlace)
{
    // The expected details hold times of day, which are shown in local time.
    const ScopedZone utc("UTC0");
    Ccdr_record record;
    record.reset();
    // The alert flag is left out on purpose for TimeWithoutItsFlag: the case sets the time and
    // expects no word of it.
    record.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME | CDRF_CALLER_NUMBER;
    record.setup_time = kSetup;
    record.release_time = kSetup + 60;
    record.duration = 60;
    setText(record.caller_number, "0301234");
    // Comes after all the fields are set, so that the change has the last word.
    GetParam().change(record);

    Ccdr_read_report report("one.cdr");
    report.binaryRecord(record, LONGEST);
    const ECdrDamage kind = GetParam().kind;
    EXPECT_EQ(report.damaged(), kind == CDR_DAMAGE_KINDS ? 0 : 1);
    // When nothing is to be reported, kind lies past the last k, and every count must be 0.
    for (int k = 0; k < CDR_DAMAGE_KINDS; ++k)
        EXPECT_EQ(report.count(static_cast<ECdrDamage>(k)), k == kind ? 1 : 0) << k;
    // Places are asked for only with a real kind; the value for nothing to report has none.
    if (kind != CDR_DAMAGE_KINDS) {
        ASSERT_EQ(report.places(kind).size(), 1u);
        EXPECT_EQ(report.places(kind)[0].detail, GetParam().detail);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, CdrReadReportRecord, testing::ValuesIn(recordCases()),
                         [](const testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// ---- the generator's files ----

class CdrReadReportGenerated : public testing::TestWithParam<std::vector<uint32_t>> {};

// Each layout alone and then all mixed in one file, as binary and as CSV. This guards the other
// side of the damage checks: ordinary records must not trip them.
TEST_P(CdrReadReportGenerated, CleanFilesReportNothing)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // Both files are made from the same options, so one expected count serves for both.
    const Ccdr_gen_options opt = generatorDefaults(GetParam(), 3000);
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {{"day.cdr", generatedBinary(opt)}, {"day.csv", generatedCsv(opt)}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        ASSERT_TRUE(writeBytes(path, f.bytes));
        Ccdr_read_report report;
        // 3000 rows also show that no record was left out for want of a number.
        EXPECT_EQ(readRows(path, report), 3000);
        EXPECT_EQ(report.records(), 3000);
        // Stronger than having no damaged records, as a missing header or LF line ends would show
        // here too.
        EXPECT_TRUE(report.isClean()) << report.text();
        EXPECT_EQ(report.damaged(), 0);
        EXPECT_EQ(report.summary(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CdrReadReportGenerated,
                         testing::Values(std::vector<uint32_t>{0}, std::vector<uint32_t>{1}, std::vector<uint32_t>{2},
                                         std::vector<uint32_t>{3}, std::vector<uint32_t>{4}, std::vector<uint32_t>{5},
                                         std::vector<uint32_t>{0, 1, 2, 3, 4, 5}),
                         [](const testing::TestParamInfo<std::vector<uint32_t>> &info) {
                             // Names such as V3, or V012345 for the mixed file.
                             std::string name = "V";
                             for (uint32_t v : info.param)
                                 name += std::to_string(v);
                             return name;
                         });

// The generator's CSV file with its CR LF turned into LF gives the same
// records, FCI texts with quotes and commas included; the report tells of
// the line ends and of nothing else.
TEST(CdrReadReportLf, LfFileGivesTheRecordsOfTheCrLfFile)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Ccdr_gen_options opt = generatorDefaults({0, 1, 2, 3, 4, 5}, 2000);
    opt.nastyFci = true;
    const std::string crlf = generatedCsv(opt);
    std::string lf;
    for (size_t i = 0; i < crlf.size(); ++i) {
        // Drops a CR only when an LF follows it, so a CR elsewhere would stay as part of the text.
        // The length is tested before the next byte is looked at.
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf += crlf[i];
    }
    // Had nothing been dropped, the test would compare a file with itself and prove nothing.
    ASSERT_LT(lf.size(), crlf.size());

    std::vector<Ccdr_record> records[2];
    Ccdr_read_report reports[2];
    const std::string texts[2] = {crlf, lf};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.file(i == 0 ? "crlf.csv" : "lf.csv");
        ASSERT_TRUE(writeBytes(path, texts[i]));
        Ccdr_read_hooks hooks;
        // i is captured by value, so each hook fills the list of its own file: 0 for CR LF, 1 for
        // LF.
        hooks.onRecord = [&records, i](const Ccdr_record &r) { records[i].push_back(r); };
        ASSERT_EQ(CdrReadFile(path.c_str(), hooks, reports[i]), CDR_READ_DONE);
    }
    // A fixed count first, as two empty lists would also be equal.
    ASSERT_EQ(records[1].size(), 2000u);
    ASSERT_EQ(records[0].size(), records[1].size());
    // Stops after the first record that differs, or one shift would fail all that follow.
    for (size_t i = 0; i < records[0].size() && !testing::Test::HasFailure(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        expectSameRecord(records[0][i], records[1][i]);
    }
    EXPECT_TRUE(reports[0].isClean()) << reports[0].text();
    EXPECT_EQ(reports[1].damaged(), 0);
    EXPECT_EQ(reports[1].summary(), "lf.csv read with LF line ends");
}

// A CSV file is read a piece at a time; it gives the lines, records, line
// ends and tail that its whole text gives, wherever a line, a CR LF or the
// header meets the end of a piece (pieces of 1 to 8 MiB are met below).
TEST(CdrReadReportPieces, ReadsAsTheWholeTextReads)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const size_t kMiB = size_t(1) << 20;
    const std::string crlf = generatedCsv(generatorDefaults({0, 1, 2, 3, 4, 5}, 62000));
    // The cases place a line end across 8 MiB, so the text has to be longer than that, also after
    // it loses one byte per line as LF text.
    ASSERT_GT(crlf.size(), 9 * kMiB);
    std::string lf;
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf += crlf[i];
    }
    // The LF text with one CR LF, its CR the last byte before at: the
    // whole text then ends its lines at CR LF only.
    const auto oneCrLfAt = [&lf](size_t at) {
        // Looks for the last LF that leaves room for the new line end, so the padding count below
        // cannot go negative. With at = 10 and that LF at 5, six bytes are kept, 10 - 1 - 6 = 3 of
        // x follow, the CR lands at 9 and the LF at 10, the first byte after the border.
        const size_t lineEnd = lf.rfind('\n', at - 2);
        return lf.substr(0, lineEnd + 1) + std::string(at - 1 - (lineEnd + 1), 'x') + "\r\n" +
               lf.substr(lineEnd + 1);
    };
    // The start of a line near the middle. The case with the long line puts its digits there and
    // goes on from middle - 2, so that the CR LF found here also ends the long line, which is
    // longer than the largest piece.
    const size_t middle = crlf.find("\r\n", crlf.size() / 2) + 2;
    const struct {
        const char *name;
        std::string text;
    } kCases[] = {
        {"CR LF", crlf},
        {"LF", lf},
        {"CR LF without its last line end", crlf.substr(0, crlf.size() - 2)},
        {"LF cut in a line", lf.substr(0, lf.size() - 100)},
        {"one CR LF across 1 MiB", oneCrLfAt(kMiB)},
        {"one CR LF across 4 MiB", oneCrLfAt(4 * kMiB)},
        {"one CR LF across 8 MiB", oneCrLfAt(8 * kMiB)},
        {"a line of 9 MiB", crlf.substr(0, middle) + std::string(9 * kMiB, '7') + crlf.substr(middle - 2)},
        {"no line end at all", std::string(5 * kMiB, 'y')},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The yardstick: the same text split with all of it in memory. The expected values come
        // from this pass, not from numbers written down here.
        Ccdr_csv_lines whole(c.text.data(), c.text.size());
        std::vector<Ccdr_record> expected;
        int64_t lines = 0;
        Czub_buf_str line;
        while (whole.next(line)) {
            // Counts every line, also those that give no record, because report.records() does so
            // too.
            ++lines;
            Ccdr_record record;
            if (CdrParseCsvLine(line, &record))
                expected.push_back(record);
        }

        const std::string path = dir.file("pieces.csv");
        ASSERT_TRUE(writeBytes(path, c.text));
        std::vector<Ccdr_record> read;
        Ccdr_read_hooks hooks;
        hooks.onRecord = [&read](const Ccdr_record &r) { read.push_back(r); };
        Ccdr_read_report report;
        ASSERT_EQ(CdrReadFile(path.c_str(), hooks, report), CDR_READ_DONE);
        EXPECT_EQ(report.records(), lines);
        EXPECT_EQ(report.tailBytes(), whole.tail().length());
        EXPECT_EQ(report.lfLineEnds(), whole.lfLineEnds());
        // The header is compared without its CR LF, hence the 2 taken off. The lengths are
        // compared first, so memcmp never reads past a shorter first line.
        EXPECT_EQ(report.headerMissing(), whole.header().length() != kCdrCsvHeaderLength - 2 ||
                                              std::memcmp(whole.header().data(), kCdrCsvHeader,
                                                          kCdrCsvHeaderLength - 2) != 0);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size() && !testing::Test::HasFailure(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            expectSameRecord(expected[i], read[i]);
        }
    }
}

// Files that cannot be read, or are of no kind to read, say so, and the
// summaries of several files name only those with something to tell.
TEST(CdrReadReportFiles, OutcomesAndTheSummaryOfSeveral)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Ccdr_read_report report;
    EXPECT_EQ(CdrCheckFile(dir.file("missing.cdr").c_str(), report), CDR_READ_NOT_OPENED);
    EXPECT_EQ(CdrCheckFile(dir.file("missing.csv").c_str(), report), CDR_READ_NOT_OPENED);
    // A directory is there but is of no kind to read, an outcome of its own beside that of a
    // missing file.
    EXPECT_EQ(CdrCheckFile(dir.path().c_str(), report), CDR_READ_NOT_CDR);
    // 237 zero bytes are one whole version 0 record. It has no numbers, yet the check returns
    // done: the outcome tells whether the file was read, the report what was found in it.
    ASSERT_TRUE(writeBytes(dir.file("calls.cdr.csv"), std::string(237, '\0')));
    EXPECT_EQ(CdrCheckFile(dir.file("calls.cdr.csv").c_str(), report), CDR_READ_DONE);
    EXPECT_EQ(report.format(), CDR_FORMAT_BINARY) << ".cdr in the name wins";

    std::vector<Ccdr_read_report> reports(3);
    // 100 bytes reach past the times and the caller, so the last record is damaged only by being
    // cut.
    ASSERT_TRUE(writeBytes(dir.file("a.cdr"), repeated(cleanRecord(), 3) + cleanRecord().substr(0, 100)));
    ASSERT_TRUE(writeBytes(dir.file("b.csv"), kHeader + csvLine("1") + "\r\n"));
    // No header and LF line ends, so this one file has two things to tell, and the summary names
    // it twice.
    ASSERT_TRUE(writeBytes(dir.file("c.csv"), csvLine("1") + "\n" + csvLine("2") + "\n"));
    EXPECT_EQ(CdrCheckFile(dir.file("a.cdr").c_str(), reports[0]), CDR_READ_DONE);
    EXPECT_EQ(CdrCheckFile(dir.file("b.csv").c_str(), reports[1]), CDR_READ_DONE);
    EXPECT_EQ(CdrCheckFile(dir.file("c.csv").c_str(), reports[2]), CDR_READ_DONE);
    // The parts come in the order of the reports, joined by a semicolon, and the clean b.csv
    // leaves no gap.
    EXPECT_EQ(CdrReadSummary(reports),
              "1 looks damaged in a.cdr; c.csv does not begin with the CDR header; c.csv read with LF line ends");
    EXPECT_EQ(CdrReadSummary({reports[1]}), "");

    // A report can be made with a name alone; the failure is marked by hand, as no file here
    // breaks off in the middle.
    Ccdr_read_report failed("gone.cdr");
    failed.markReadFailed();
    // Not clean even though no record is damaged: what was not read cannot be vouched for.
    EXPECT_FALSE(failed.isClean());
    EXPECT_EQ(failed.summary(), "gone.cdr could not be read to its end");
    EXPECT_EQ(failed.text(), "gone.cdr: 0 records, none look damaged\n  could not be read to its end\n");
}

} // namespace

// Files of 2 GiB and more open as any other: their size reaches the readers
// whole (the progress's total), and their first records are read. A sparse
// file costs no disk; the reading stops at the first progress, as Esc
// would, before the hole, which would be all there is to read after.
TEST(CdrReadLargeFiles, OpenPast2GiBWithTheirWholeSize)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The cast comes first because 5 << 30 does not fit in an int. Cut to 32 bits the size would
    // be 1 GiB + 7, so a total that lost its upper half fails the check below.
    const uint64_t size = (uint64_t(5) << 30) + 7; // past 4 GiB too, where 32 bits wrap
    // More than the 4096 records read before the first progress, so all rows come from real data
    // and none from the hole.
    Ccdr_gen_options opt = generatorDefaults({5}, 5000);
    const struct {
        const char *name;
        std::string start;
    } kFiles[] = {
        {"big.cdr", generatedBinary(opt)},
        {"big.csv", generatedCsv(opt)},
    };
    for (const auto &f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        ASSERT_TRUE(writeBytes(path, f.start));
        std::error_code ec;
        // Lengthens the file to size; the added part reads as zeros.
        std::filesystem::resize_file(path, size, ec);
        // Where the file system cannot hold such a file, the test ends with a note and not with a
        // failure.
        if (ec) {
            std::printf("note: no sparse file of 5 GiB here: %s\n", ec.message().c_str());
            return;
        }
        uint64_t total = 0;
        int64_t rows = 0;
        Ccdr_read_hooks hooks;
        hooks.onRecord = [&rows](const Ccdr_record &) { ++rows; };
        hooks.onProgress = [&total](uint64_t, uint64_t all) {
            total = all;
            // Stops the reading. The result is still CDR_READ_DONE, so that value alone does not
            // mean that the whole file was read.
            return false;
        };
        Ccdr_read_report report;
        ASSERT_EQ(CdrReadFile(path.c_str(), hooks, report), CDR_READ_DONE);
        EXPECT_EQ(total, size);
        EXPECT_EQ(rows, 4096); // the records up to the first progress
        // The zeros of the hole would count as records without numbers, so 0 also shows that the
        // reading ended before them.
        EXPECT_EQ(report.damaged(), 0) << report.text();
        std::filesystem::remove(path);
    }
}
