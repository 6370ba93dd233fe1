// CSV lines of Save as and Open: the line the viewer writes for a record is
// the one the test-file generator writes independently, and reading it
// gives the record back, times included, also where the wall clock repeats
// an hour and the line carries the offset.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cdr_test_record.h"
#include "cdr_write.h"
#include "generated_records.h"
#include "tallix/core/cdr_csv.h"
#include "test_env.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// Checks the CSV line format from two sides. The parameterised test generates records, formats
// each one, compares the text with a second encoder's output, then parses it and compares the
// result with what carried() says a line can hold. The later tests use fixed lines and records
// instead, going through the small helpers parse() and format(), so a failure points at one
// column. The two approaches share a rule: a record needs a caller or called number to be usable,
// and an unusable one must leave no text behind.
struct ZoneCase {
    const char *name;
    const char *tz;
    bool repeatsAnHour; // in the days the records span
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ZoneCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ZoneCase &zone, std::ostream *os)
{
    *os << zone.tz;
}

// The options do not depend on the zone, so each zone is tested with the same settings and seed,
// and only the wall clock text differs between the runs.
class CdrCsvLine : public ZoneTest<ZoneCase> {
protected:
    // Eight days of calls around the autumn changes of 2023 in Europe (29
    // October) and the United States (5 November), every version, texts
    // with quotes and commas, now and then one without numbers.
    static Ccdr_gen_options options()
    {
        Ccdr_gen_options opt;
        opt.profile = CDRGEN_PROFILE_FLAT;
        opt.seed = 2023;
        opt.count = 3000;
        opt.versions = {0, 1, 2, 3, 4, 5};
        opt.randomVersions = true;
        // This is 2023-10-28 21:53:20 UTC, about three hours before Berlin turns its clocks back
        // at 01:00 UTC. Eight days later is 2023-11-05 21:53:20 UTC, past the American change at
        // 06:00 UTC that day. A window that misses a zone's change would make the withOffset check
        // fail for it.
        opt.start = 1698530000;
        opt.span = 8 * 86400;
        opt.blankEvery = 40;
        opt.nastyFci = true;
        return opt;
    }
};

// What a line carries of a record: all but the version, the reserved bytes
// and the flags of fields that are empty; the address lands where the
// direction puts it.
Ccdr_record carried(const Ccdr_record &r)
{
    Ccdr_record c;
    c.reset();
    // Direction and service are numbers that the reader flags even when their columns are missing,
    // as the empty line case below expects, so both flags are set whatever the source record had.
    uint32_t flags = CDRF_DIRECTION | CDRF_SERVICE;
    const uint32_t kTimes = CDRF_SETUP_TIME | CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME;
    flags |= r.flags & kTimes;
    c.direction = r.direction;
    c.duration = r.duration;
    c.fee = r.fee;
    c.service = r.service;
    // A time whose flag is clear is written as an empty field, so its value is lost on the way and
    // must be expected as 0, not as what the source happened to hold.
    c.setup_time = (r.flags & CDRF_SETUP_TIME) ? r.setup_time : 0;
    c.alert_time = (r.flags & CDRF_ALERT_TIME) ? r.alert_time : 0;
    c.connect_time = (r.flags & CDRF_CONNECT_TIME) ? r.connect_time : 0;
    c.release_time = (r.flags & CDRF_RELEASE_TIME) ? r.release_time : 0;
    const struct {
        const char *from;
        char *to;
        size_t size;
        uint32_t flag;
    } texts[] = {
        {r.caller_number, c.caller_number, sizeof c.caller_number, CDRF_CALLER_NUMBER},
        {r.dialed_number, c.dialed_number, sizeof c.dialed_number, CDRF_DIALED_NUMBER},
        {r.called_number, c.called_number, sizeof c.called_number, CDRF_CALLED_NUMBER},
        {r.external_line, c.external_line, sizeof c.external_line, CDRF_EXTERNAL_LINE},
    };
    // Text flags follow the content and not the source's flags: a blank text loses its flag, and a
    // text that had none gains it.
    for (const auto &t : texts) {
        ZubCopyStr(t.to, t.from, t.size - 1);
        if (!ZubStrIsBlank(t.from))
            flags |= t.flag;
    }
    // The address is taken by flag, slot A first, but put back by direction: 0 goes to slot A,
    // anything else to slot B. A record of direction 3 with its address in slot A therefore comes
    // back with it in slot B.
    const char *address = (r.flags & CDRF_ADDRESS_A) ? r.address_a : (r.flags & CDRF_ADDRESS_B) ? r.address_b : "";
    char *to = r.direction == 0 ? c.address_a : c.address_b;
    ZubCopyStr(to, address, sizeof c.address_a - 1);
    if (!ZubStrIsBlank(address))
        flags |= r.direction == 0 ? CDRF_ADDRESS_A : CDRF_ADDRESS_B;
    // No flag goes with the FCI, even when it holds text; the parse cases below expect none
    // either.
    ZubCopyStr(c.FCI, r.FCI, sizeof c.FCI - 1);
    c.flags = flags;
    return c;
}

// True when one of the record's times is written with its offset.
bool hasRepeatedTime(const Ccdr_record &r, Czub_tmp_str &text)
{
    const struct {
        uint32_t flag;
        int64_t time;
    } times[] = {{CDRF_SETUP_TIME, r.setup_time},
                 {CDRF_ALERT_TIME, r.alert_time},
                 {CDRF_CONNECT_TIME, r.connect_time},
                 {CDRF_RELEASE_TIME, r.release_time}};
    // A plain time such as "2023-10-29 02:30:00" has 19 characters, and an offset such as +0100
    // adds five, so a length of 24 marks the form with an offset. The caller's buffer is
    // overwritten on the way.
    for (const auto &t : times) {
        if ((r.flags & t.flag) && ZubGetDateTimeStr(t.time, text) == ERR_OK && text.getStrLen() == 24)
            return true;
    }
    return false;
}

TEST_P(CdrCsvLine, WritesTheGeneratorsLineAndReadsTheRecordBack)
{
    const Ccdr_gen_options opt = options();
    std::unique_ptr<Czub_tmp_str> line(new Czub_tmp_str), timeText(new Czub_tmp_str);
    int written = 0, withOffset = 0;
    // HasFailure() ends the loop at the first record that differs, so one broken column does not
    // report thousands of failures.
    for (uint32_t i = 0; i < opt.count && !HasFailure(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        Ccdr_gen_record gen;
        cdrGenRecord(opt, i, gen);
        const Ccdr_record record = viewerRecord(gen);

        char expected[CDRGEN_CSV_MAX_LINE];
        bool tooLong = false;
        const size_t expectedLength = cdrEncodeCsv(gen, *timeText, expected, &tooLong);
        ASSERT_FALSE(tooLong);
        const bool formatted = CdrFormatCsvLine(&record, *line);
        // Both encoders must agree on which records to leave out; the generator's says so with a
        // length of 0.
        ASSERT_EQ(formatted, expectedLength > 0) << "the viewer writes a record the generator leaves out, or not";
        if (!formatted) {
            // The buffer is reused from record to record, so this also shows that a refused record
            // clears the line before it.
            EXPECT_STREQ(line->c_str(), "");
            continue;
        }
        ++written;
        ASSERT_EQ(std::string(line->c_str()), std::string(expected, expectedLength));

        // Without its CR LF, as Open hands a line over.
        const int length = line->getStrLen() - 2;
        Ccdr_record back;
        ASSERT_TRUE(CdrParseCsvLine(Czub_buf_str(line->c_str(), static_cast<size_t>(length)), &back));
        // The comparison is with carried(record), since the record itself has parts that no line
        // holds, such as its version.
        expectSameRecord(carried(record), back);
        withOffset += hasRepeatedTime(record, *timeText);
    }
    // Guards against an empty success: if nearly all records were refused by both encoders, the
    // comparisons above would pass without testing much.
    EXPECT_GT(written, 2000);
    // Works in both directions: a zone with a repeated hour must have produced at least one
    // offset, and UTC must have produced none.
    EXPECT_EQ(withOffset > 0, GetParam().repeatsAnHour) << withOffset << " records with a repeated wall time";
}

// The test name comes from the name field because GoogleTest allows only letters, digits and
// underscores there, which rules out the slash in "Europe/Berlin".
INSTANTIATE_TEST_SUITE_P(Zones, CdrCsvLine,
                         testing::Values(ZoneCase{"Utc", "UTC0", false}, ZoneCase{"Berlin", "Europe/Berlin", true},
                                         ZoneCase{"UsEasternRule", "EST5EDT", true}),
                         [](const testing::TestParamInfo<ZoneCase> &info) { return std::string(info.param.name); });

TEST(CdrCsvLineUnusable, RecordWithoutNumbersIsNeitherWrittenNorRead)
{
    std::unique_ptr<Czub_tmp_str> line(new Czub_tmp_str);
    line->init("stale");
    Ccdr_record blank;
    blank.reset();
    // Text in another column must not make the record usable; only the caller and called numbers
    // count.
    ZubCopyStr(blank.FCI, "kept apart", 20);
    EXPECT_FALSE(CdrFormatCsvLine(&blank, *line));
    EXPECT_STREQ(line->c_str(), "");
    line->init("stale");
    EXPECT_FALSE(CdrFormatCsvLine(nullptr, *line));
    EXPECT_STREQ(line->c_str(), "");

    // Spaces alone count as blank, and neither the duration of 5 nor the FCI makes up for the
    // missing numbers. The final zero byte is left out of the length passed on.
    const char kBlankNumbers[] = "0,\" \",\"\",\"  \",5,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"x\"";
    Ccdr_record back;
    EXPECT_FALSE(CdrParseCsvLine(Czub_buf_str(kBlankNumbers, sizeof kBlankNumbers - 1), &back));
}

// ---- single lines, field by field ----

Ccdr_record parse(const std::string &line, bool *usable = nullptr)
{
    // The record is not reset here: the parser has to fill it completely, also when it returns
    // false, because the cases below compare the whole record either way.
    Ccdr_record r;
    const bool ok = CdrParseCsvLine(Czub_buf_str(line.data(), line.size()), &r);
    if (usable)
        *usable = ok;
    return r;
}

// Gives an empty string for a refused record, and accepts null so that this case can be tested
// too.
std::string format(const Ccdr_record *r)
{
    std::unique_ptr<Czub_tmp_str> out(new Czub_tmp_str);
    CdrFormatCsvLine(r, *out);
    return std::string(out->c_str(), out->getStrLen());
}

// Expected times are built with the conversion for the zone in force, as the tests below set no
// zone of their own and a fixed text would hold in one zone only.
std::string timeText(int64_t t)
{
    std::unique_ptr<Czub_tmp_str> text(new Czub_tmp_str);
    ZubGetDateTimeStr(t, *text);
    return text->c_str();
}

TEST(CdrCsvParse, EachFieldOfALine)
{
    const int64_t t = 1774650000;
    const struct {
        const char *name;
        std::string line;
        bool usable;
        std::function<Ccdr_record()> expected;
    } kLines[] = {
        {"complete, direction 0",
         "0,\"100\",\"200\",\"300\",60,-5,\"" + timeText(t) + "\",\"\",\"\",\"" + timeText(t + 60) +
             "\",\"ext\",4294967295,\"10.0.0.1\",\"f,c\"i\"",
         true,
         [t] {
             // The FCI keeps its comma and its single inner quote, so a quote in the middle of the
             // text does not end the field.
             Ccdr_record r = makeRecord("100", "300");
             r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_DIALED_NUMBER | CDRF_CALLED_NUMBER |
                       CDRF_SETUP_TIME | CDRF_RELEASE_TIME | CDRF_EXTERNAL_LINE | CDRF_SERVICE | CDRF_ADDRESS_A;
             setText(r.dialed_number, "200");
             r.duration = 60;
             r.fee = -5;
             r.setup_time = t;
             r.release_time = t + 60;
             setText(r.external_line, "ext");
             r.service = 4294967295u;
             setText(r.address_a, "10.0.0.1");
             setText(r.FCI, "f,c\"i");
             return r;
         }},
        {"direction 3: address in slot B", "3,\"1\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"addr\",\"\"", true,
         [] {
             Ccdr_record r = makeRecord("1", "");
             r.direction = 3;
             r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_SERVICE | CDRF_ADDRESS_B;
             setText(r.address_b, "addr");
             return r;
         }},
        {"empty line", "", false,
         [] {
             Ccdr_record r = makeRecord("", "");
             r.flags = CDRF_DIRECTION | CDRF_SERVICE;
             return r;
         }},
        {"numbers blank", "0,\" \",\"9\",\"  \",1,2", false,
         [] {
             // A dialed number alone does not make a line usable. The columns are still filled in,
             // and the blank numbers keep their spaces but get no flag.
             Ccdr_record r = makeRecord(" ", "  ");
             r.flags = CDRF_DIRECTION | CDRF_SERVICE | CDRF_DIALED_NUMBER;
             setText(r.dialed_number, "9");
             r.duration = 1;
             r.fee = 2;
             return r;
         }},
        {"short line: missing fields empty", "7,\"12\"", true,
         [] {
             Ccdr_record r = makeRecord("12", "");
             r.direction = 7;
             r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_SERVICE;
             return r;
         }},
        // Quoted as tools that quote every field write them.
        {"quoted numbers read as numbers", "\"5\",\"1\",\"\",\"2\",\"6\",\"7\",\"\",\"\",\"\",\"\",\"\",\"8\",\"\",\"\"",
         true,
         [] {
             Ccdr_record r = makeRecord("1", "2");
             r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SERVICE;
             r.direction = 5;
             r.duration = 6;
             r.fee = 7;
             r.service = 8;
             return r;
         }},
    };
    for (const auto &c : kLines) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const Ccdr_record r = parse(c.line, &ok);
        EXPECT_EQ(ok, c.usable);
        expectSameRecord(c.expected(), r);
    }
}

TEST(CdrCsvParse, CommaInQuotesStaysInItsField)
{
    // Split at every comma, "a,b" would shift every later value one column
    // right (a text into the duration); the quotes keep it one value.
    bool ok = false;
    const Ccdr_record r = parse("0,\"1\",\"a,b\",\"3\",5,6,\"\",\"\",\"\",\"\",\"e\",7,\"ad\",\"fci\"", &ok);
    EXPECT_TRUE(ok);
    Ccdr_record expected = makeRecord("1", "3");
    expected.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_DIALED_NUMBER | CDRF_CALLED_NUMBER |
                     CDRF_EXTERNAL_LINE | CDRF_SERVICE | CDRF_ADDRESS_A;
    setText(expected.dialed_number, "a,b");
    expected.duration = 5;
    expected.fee = 6;
    setText(expected.external_line, "e");
    expected.service = 7;
    setText(expected.address_a, "ad");
    setText(expected.FCI, "fci");
    expectSameRecord(expected, r);
}

TEST(CdrCsvParse, TextsAreCut)
{
    const struct {
        const char *name;
        int column;
        size_t limit;
        const char *(*field)(const Ccdr_record &);
    } kTexts[] = {
        {"caller 32", 1, 32, [](const Ccdr_record &r) -> const char * { return r.caller_number; }},
        {"dialed 32", 2, 32, [](const Ccdr_record &r) -> const char * { return r.dialed_number; }},
        {"called 32", 3, 32, [](const Ccdr_record &r) -> const char * { return r.called_number; }},
        {"external line 32", 10, 32, [](const Ccdr_record &r) -> const char * { return r.external_line; }},
        {"address 64", 12, 64, [](const Ccdr_record &r) -> const char * { return r.address_a; }},
        {"FCI 127", 13, 127, [](const Ccdr_record &r) -> const char * { return r.FCI; }},
        {"setup time 24", 6, 24, nullptr},
    };
    const std::string longText(300, '9');
    for (const auto &c : kTexts) {
        SCOPED_TRACE(c.name);
        // A usable line of 14 columns in which one is replaced at a time. Direction 0 matters: it
        // sends the address to slot A, where the address row looks for it.
        std::vector<std::string> fields = {"0",      "\"c\"",  "\"\"", "\"\"", "0",    "0",    "\"\"",
                                           "\"\"",   "\"\"",   "\"\"", "\"\"", "0",    "\"\"", "\"\""};
        fields[static_cast<size_t>(c.column)] = "\"" + longText + "\"";
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i)
            line += (i ? "," : "") + fields[i];
        const Ccdr_record r = parse(line);
        if (!c.field) {
            // 24 nines are no date-time: flagged present, value left alone.
            EXPECT_TRUE(r.flags & CDRF_SETUP_TIME);
            EXPECT_EQ(r.setup_time, int64_t(0));
            continue;
        }
        // The limit is the number of characters kept: of 300 nines, a caller number keeps 32 and
        // the FCI 127.
        EXPECT_EQ(std::string(c.field(r)), longText.substr(0, c.limit));
    }
}

TEST(CdrCsvFormat, EachFieldOfALine)
{
    Ccdr_record r = makeRecord("100", "300");
    r.direction = 4294967295u;
    r.flags = CDRF_CONNECT_TIME | CDRF_ADDRESS_B;
    r.connect_time = 1774650000;
    r.setup_time = 5; // its flag is clear
    r.duration = 4294967295u;
    r.fee = -7;
    r.service = 12;
    setText(r.dialed_number, "200");
    setText(r.external_line, "e\"x");
    setText(r.address_a, "not this");
    setText(r.address_b, "this");
    setText(r.FCI, "a,b");
    // Numbers and texts are written without regard to their flags, while times and addresses need
    // theirs: the setup time of 5 gives an empty field. The quote inside e"x is written as it is,
    // not doubled.
    EXPECT_EQ(format(&r), "4294967295,\"100\",\"200\",\"300\",4294967295,-7,\"\",\"\",\"" + timeText(1774650000) +
                              "\",\"\",\"e\"x\",12,\"this\",\"a,b\"\r\n");
    // With both flags set slot A wins, the same order carried() uses.
    r.flags = CDRF_ADDRESS_A | CDRF_ADDRESS_B;
    EXPECT_NE(format(&r).find(",\"not this\","), std::string::npos);
    r.flags = 0;
    const std::string end = ",12,\"\",\"a,b\"\r\n";
    const std::string line = format(&r);
    // The size is checked first because the subtraction is unsigned; for a shorter line it would
    // wrap and compare() would throw.
    EXPECT_TRUE(line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) << line;
}

TEST(CdrCsvFormat, SkipsUnusableRecords)
{
    Ccdr_record blank = makeRecord(" ", "");
    EXPECT_EQ(format(&blank), "");
    EXPECT_EQ(format(nullptr), "");
}

TEST(CdrCsvFormat, NumbersAsPrintfWritesThem)
{
    // The numbers as printf writes them ("%u", "%d"), whatever writes them;
    // the first value stands for direction, duration and service.
    const struct {
        const char *name;
        uint32_t unsignedValue;
        int32_t fee;
    } kNumbers[] = {
        {"zeros", 0u, 0},
        {"one digit", 7u, -7},
        {"carry into a new digit", 10u, -10},
        {"nines", 999999999u, 999999999},
        {"largest", 4294967295u, 2147483647},
        {"fee: most negative", 4294967294u, int32_t(-2147483647 - 1)},
        {"fee: -1", 2147483648u, -1},
    };
    for (const auto &c : kNumbers) {
        SCOPED_TRACE(c.name);
        Ccdr_record r = makeRecord("1", "2");
        r.direction = c.unsignedValue;
        r.duration = c.unsignedValue;
        r.fee = c.fee;
        r.service = c.unsignedValue;
        char expected[256];
        std::snprintf(expected, sizeof expected, "%u,\"1\",\"\",\"2\",%u,%d,\"\",\"\",\"\",\"\",\"\",%u,\"\",\"\"\r\n",
                      c.unsignedValue, c.unsignedValue, c.fee, c.unsignedValue);
        // Clear flags keep times and address empty, so the expected text needs only the four
        // numbers filled in.
        r.flags = 0;
        EXPECT_EQ(format(&r), expected);
    }
}

TEST(CdrCsvFormat, LineReadsBackAsTheRecord)
{
    Ccdr_record r = makeRecord("100", "300");
    r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME | CDRF_ALERT_TIME |
              CDRF_SERVICE | CDRF_ADDRESS_A;
    // One second before the epoch: a negative time must not be taken for a missing one or an
    // error.
    r.setup_time = -1;
    r.alert_time = 4102444800; // 2100-01-01
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as a plain int literal.
    r.fee = -2147483647 - 1;
    setText(r.address_a, "addr");
    // The text holds a quote directly followed by a comma, the pair that closes a quoted field in
    // earlier columns; as the last column it must still come back whole.
    setText(r.FCI, "with \"quote\", and comma");
    std::string line = format(&r);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    line.resize(line.size() - 2);
    expectSameRecord(r, parse(line));
}

} // namespace
