// CSV lines of Save as and Open: the line the viewer writes for a record is
// the one the test-file generator writes independently, and reading it
// gives the record back, times included, also where the wall clock repeats
// an hour and the line carries the offset.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "cdr_write.h"
#include "generated_records.h"
#include "tallix/core/cdr_csv.h"
#include "test_env.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

struct ZoneCase {
    const char *name;
    const char *tz;
    bool repeatsAnHour; // in the days the records span
};

void PrintTo(const ZoneCase &zone, std::ostream *os)
{
    *os << zone.tz;
}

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
    uint32_t flags = CDRF_DIRECTION | CDRF_SERVICE;
    const uint32_t kTimes = CDRF_SETUP_TIME | CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME;
    flags |= r.flags & kTimes;
    c.direction = r.direction;
    c.duration = r.duration;
    c.fee = r.fee;
    c.service = r.service;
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
    for (const auto &t : texts) {
        ZubCopyStr(t.to, t.from, t.size - 1);
        if (!ZubStrIsBlank(t.from))
            flags |= t.flag;
    }
    const char *address = (r.flags & CDRF_ADDRESS_A) ? r.address_a : (r.flags & CDRF_ADDRESS_B) ? r.address_b : "";
    char *to = r.direction == 0 ? c.address_a : c.address_b;
    ZubCopyStr(to, address, sizeof c.address_a - 1);
    if (!ZubStrIsBlank(address))
        flags |= r.direction == 0 ? CDRF_ADDRESS_A : CDRF_ADDRESS_B;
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
        ASSERT_EQ(formatted, expectedLength > 0) << "the viewer writes a record the generator leaves out, or not";
        if (!formatted) {
            EXPECT_STREQ(line->c_str(), "");
            continue;
        }
        ++written;
        ASSERT_EQ(std::string(line->c_str()), std::string(expected, expectedLength));

        // Without its CR LF, as Open hands a line over.
        const int length = line->getStrLen() - 2;
        Ccdr_record back;
        ASSERT_TRUE(CdrParseCsvLine(Czub_buf_str(line->c_str(), static_cast<size_t>(length)), &back));
        expectSameRecord(carried(record), back);
        withOffset += hasRepeatedTime(record, *timeText);
    }
    EXPECT_GT(written, 2000);
    EXPECT_EQ(withOffset > 0, GetParam().repeatsAnHour) << withOffset << " records with a repeated wall time";
}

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
    ZubCopyStr(blank.FCI, "kept apart", 20);
    EXPECT_FALSE(CdrFormatCsvLine(&blank, *line));
    EXPECT_STREQ(line->c_str(), "");
    line->init("stale");
    EXPECT_FALSE(CdrFormatCsvLine(nullptr, *line));
    EXPECT_STREQ(line->c_str(), "");

    const char kBlankNumbers[] = "0,\" \",\"\",\"  \",5,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"x\"";
    Ccdr_record back;
    EXPECT_FALSE(CdrParseCsvLine(Czub_buf_str(kBlankNumbers, sizeof kBlankNumbers - 1), &back));
}

} // namespace
