// CSV files as other tools write them (spreadsheets, scripts, the SQL
// console's Save result as): each opens with the values it holds, or with
// a report line that names what could not be read. Nothing is cut or
// shifted without a word.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/cdr_record.h"
#include "test_env.h"

namespace {

const std::string kHeader = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                            "alert_time,connect_time,release_time,external_line,service,address,FCI";

// A record as the test reads it: its columns between bars, a time as its
// seconds (UTC) or blank without its flag, the address from its slot.
std::string shown(const Ccdr_record &r)
{
    const auto time = [&r](uint32_t flag, int64_t t) { return (r.flags & flag) ? std::to_string(t) : std::string(); };
    const char *address = (r.flags & CDRF_ADDRESS_A) ? r.address_a : (r.flags & CDRF_ADDRESS_B) ? r.address_b : "";
    return std::to_string(r.direction) + "|" + r.caller_number + "|" + r.dialed_number + "|" + r.called_number + "|" +
           std::to_string(r.duration) + "|" + std::to_string(r.fee) + "|" + time(CDRF_SETUP_TIME, r.setup_time) +
           "|" + time(CDRF_ALERT_TIME, r.alert_time) + "|" + time(CDRF_CONNECT_TIME, r.connect_time) + "|" +
           time(CDRF_RELEASE_TIME, r.release_time) + "|" + r.external_line + "|" + std::to_string(r.service) + "|" +
           address + "|" + r.FCI;
}

// 2026-03-29 10:00:00, 10:00:05 and 10:01:05 UTC, worked out apart.
const std::string kSetup = "1774778400";
const std::string kConnect = "1774778405";
const std::string kRelease = "1774778465";

// The call every file below holds, as shown().
const std::string kCall = "0|8493|0221|022181554059|60|0|" + kSetup + "||" + kConnect + "|" + kRelease +
                          "|SIP-Trunk-1|1|10.0.0.1|2001";

struct ForeignCase {
    const char *name;
    std::string text;
    std::vector<std::string> records; // shown(), in file order
    std::string summary;              // empty: a clean file
};

// Read whole, all the same: no warning.
bool onlyLineEndsTold(const ForeignCase &c)
{
    return c.summary == std::string(c.name) + " read with LF line ends";
}

std::vector<ForeignCase> foreignCases()
{
    const std::string ownLine = "0,\"8493\",\"0221\",\"022181554059\",60,0,\"2026-03-29 10:00:00\",\"\","
                                "\"2026-03-29 10:00:05\",\"2026-03-29 10:01:05\",\"SIP-Trunk-1\",1,\"10.0.0.1\",\"2001\"";
    return {
        {"own.csv", kHeader + "\r\n" + ownLine + "\r\n", {kCall}, ""},
        {"lf.csv", kHeader + "\n" + ownLine + "\n", {kCall}, "lf.csv read with LF line ends"},
        // Numbers as scripts write them: no quotes, and a number is not cut.
        {"unquoted_numbers.csv",
         kHeader + "\r\n" +
             "0,8493,0221,022181554059,60,0,\"2026-03-29 10:00:00\",\"\",\"2026-03-29 10:00:05\","
             "\"2026-03-29 10:01:05\",\"SIP-Trunk-1\",1,\"10.0.0.1\",\"2001\"\r\n",
         {kCall},
         ""},
        // Saved again by a spreadsheet: quotes only where a value needs
        // them, times in its own order of the date.
        {"spreadsheet.csv",
         kHeader + "\n" +
             "0,8493,0221,022181554059,60,0,2026/03/29 10:00:00,,2026/03/29 10:00:05,2026/03/29 10:01:05,"
             "SIP-Trunk-1,1,10.0.0.1,2001\n" +
             "1,8494,,5,0,0,2026/03/29 10:00,,,2026/03/29 10:00,,1,10.0.0.2,\"a,b\"\n",
         {kCall, "1|8494||5|0|0|" + kSetup + "|||" + kSetup + "||1|10.0.0.2|a,b"},
         "spreadsheet.csv read with LF line ends"},
        {"other_order.csv",
         "FCI,address,service,called_number,caller_number,setup_time,connect_time,release_time,duration,"
         "external_line,dialed_number,direction,fee,alert_time\r\n"
         "2001,10.0.0.1,1,022181554059,8493,2026-03-29 10:00:00,2026-03-29 10:00:05,2026-03-29 10:01:05,60,"
         "SIP-Trunk-1,0221,0,0,\r\n",
         {kCall},
         ""},
        {"no_fee.csv",
         "direction,caller_number,dialed_number,called_number,duration,setup_time,alert_time,connect_time,"
         "release_time,external_line,service,address,FCI\r\n"
         "0,\"8493\",\"0221\",\"022181554059\",60,\"2026-03-29 10:00:00\",\"\",\"2026-03-29 10:00:05\","
         "\"2026-03-29 10:01:05\",\"SIP-Trunk-1\",1,\"10.0.0.1\",\"2001\"\r\n",
         {kCall},
         ""},
        // The SQL console's Save result as of the store: its 13 columns,
        // RFC 4180; the direction after the address still places it.
        {"result.csv",
         "direction,caller_number,dialed_number,called_number,duration,setup_time,alert_time,connect_time,"
         "release_time,external_line,service,address,FCI\r\n"
         "0,8493,0221,022181554059,60,2026-03-29 10:00:00,,2026-03-29 10:00:05,2026-03-29 10:01:05,SIP-Trunk-1,1,"
         "10.0.0.1,2001\r\n"
         "1,+4930123,,201,0,2026-03-29 10:00:00,,,2026-03-29 10:00:00,,1,198.51.100.7:5060,"
         "\"say \"\"hi\"\", then, go\"\r\n",
         {kCall, "1|+4930123||201|0|0|" + kSetup + "|||" + kSetup + "||1|198.51.100.7:5060|say \"hi\", then, go"},
         ""},
        {"table_labels.csv",
         "caller_number,called_number,duration (s),setup_time,address,direction\r\n"
         "8493,022181554059,60,2026-03-29 10:00:00,10.0.0.9,2\r\n",
         {"2|8493||022181554059|60|0|" + kSetup + "|||||0|10.0.0.9|"},
         ""},
        {"rfc4180.csv",
         kHeader + "\r\n" +
             "0,\"8493\",\"0221\",\"022181554059\",60,0,\"2026-03-29 10:00:00\",\"\",\"2026-03-29 10:00:05\","
             "\"2026-03-29 10:01:05\",\"Trunk \"\"A\"\", east\",1,\"10.0.0.1\",\"2001\"\r\n",
         {"0|8493|0221|022181554059|60|0|" + kSetup + "||" + kConnect + "|" + kRelease +
          "|Trunk \"A\", east|1|10.0.0.1|2001"},
         ""},
        {"iso_times.csv",
         kHeader + "\r\n" +
             "0,8493,0221,022181554059,60,0,2026-03-29T10:00:00,,2026-03-29T12:00:05+02:00,"
             "2026-03-29T10:01:05.250Z,SIP-Trunk-1,1,10.0.0.1,2001\r\n"
             "0,8493,0221,022181554059,60,0,2026-03-29 10:00,,2026-03-29 05:00:05-0500,"
             "2026-03-29 10:01:05 +00,SIP-Trunk-1,1,10.0.0.1,2001\r\n",
         {kCall, kCall},
         ""},

        // What cannot be read right is told.
        {"day_first.csv", kHeader + "\r\n" + "0,8493,,5,0,0,29.03.2026 10:00,,,,,1,,\r\n",
         {"0|8493||5|0|0|0|||||1||"},
         "1 looks damaged in day_first.csv; day_first.csv has times in a form not read, such as setup_time "
         "\"29.03.2026 10:00\""},
        {"extra_column.csv", "call_id,caller_number,called_number\r\n77,8493,5\r\n", {"0|8493||5|0|0||||||0||"},
         "extra_column.csv: 1 column not read (\"call_id\")"},
        {"unknown_header.csv", "a,b,c\r\n" + ownLine + "\r\n", {kCall},
         "unknown_header.csv does not begin with the CDR header"},
        // A comma in a text without quotes: no split gives the fields.
        {"shifted.csv", kHeader + "\r\n" + ownLine + "\r\n" + "0,8493,,5,60,0,,,,,Trunk 1, east,1,,\r\n",
         {kCall, "0|8493||5|60|0|||||Trunk 1|0|1|,"}, "1 looks damaged in shifted.csv"},
    };
}

void PrintTo(const ForeignCase &c, std::ostream *os)
{
    *os << c.name;
}

class CdrCsvForeign : public testing::TestWithParam<ForeignCase> {};

TEST_P(CdrCsvForeign, OpensWithItsValuesOrTellsWhy)
{
    const ScopedZone utc("UTC0");
    const ForeignCase &c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(writeBytes(path, c.text));

    std::vector<std::string> read;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&read](const Ccdr_record &r) { read.push_back(shown(r)); };
    Ccdr_read_report report;
    ASSERT_EQ(CdrReadFile(path.c_str(), hooks, report), CDR_READ_DONE);
    EXPECT_EQ(read, c.records);
    EXPECT_EQ(report.summary(), c.summary) << report.text();
    EXPECT_EQ(report.hasWarning(), !c.summary.empty() && !onlyLineEndsTold(c));
}

INSTANTIATE_TEST_SUITE_P(Files, CdrCsvForeign, testing::ValuesIn(foreignCases()),
                         [](const testing::TestParamInfo<ForeignCase> &info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
