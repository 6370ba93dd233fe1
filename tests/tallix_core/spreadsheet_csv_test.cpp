// A CSV file of calls opened in a real spreadsheet program and saved again
// as CSV opens with the same records: the spreadsheet drops the quotes,
// writes its own form of the times and quotes only what needs it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generated_records.h"
#include "scratch_dir.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "test_env.h"

namespace {

// Saves in through the spreadsheet as out; false when it did not run.
bool throughSpreadsheet(const std::string &in, const std::string &out)
{
    const std::string command = std::string(SSCONVERT_EXE) + " '" + in + "' '" + out + "' > '" + out + ".log' 2>&1";
    return std::system(command.c_str()) == 0;
}

std::vector<Ccdr_record> readAll(const std::string &path, Ccdr_read_report &report)
{
    std::vector<Ccdr_record> records;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&records](const Ccdr_record &r) { records.push_back(r); };
    EXPECT_EQ(CdrReadFile(path.c_str(), hooks, report), CDR_READ_DONE);
    return records;
}

// A spreadsheet takes a text of digits for a number: a leading 0 or + is
// gone once it saves the text again.
std::string asSpreadsheetNumber(const char *text)
{
    std::string digits = text;
    const size_t first = digits.find_first_not_of("+0");
    if (digits.empty() || digits.find_first_not_of("+0123456789") != std::string::npos ||
        digits.find('+', 1) != std::string::npos)
        return digits;
    return first == std::string::npos ? "0" : digits.substr(first);
}

TEST(SpreadsheetCsv, SavedAgainOpensWithTheSameRecords)
{
    // Local times with no repeated hour, which a spreadsheet's time form
    // cannot tell apart.
    const ScopedZone utc("UTC0");
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());

    // A day of calls. Not with quotes in its texts: the format writes them
    // unescaped, which no spreadsheet reads as meant.
    const Ccdr_gen_options opt = generatorDefaults({5}, 3000);
    const std::string ours = dir.file("day.csv");
    ASSERT_TRUE(writeBytes(ours, generatedCsv(opt)));
    const std::string saved = dir.file("saved.csv");
    ASSERT_STRNE(SSCONVERT_EXE, "") << "ssconvert was not found when the build was configured: install the Debian "
                                      "package gnumeric (tools/install_deps.sh lists it) and configure again.";
    ASSERT_TRUE(throughSpreadsheet(ours, saved)) << SSCONVERT_EXE << " did not run";

    Ccdr_read_report ourReport, savedReport;
    const std::vector<Ccdr_record> expected = readAll(ours, ourReport);
    const std::vector<Ccdr_record> read = readAll(saved, savedReport);
    ASSERT_EQ(expected.size(), opt.count);
    ASSERT_EQ(read.size(), expected.size()) << savedReport.text();
    // Nothing damaged: the spreadsheet's text reads as it was meant.
    EXPECT_EQ(savedReport.damaged(), 0) << savedReport.text();
    EXPECT_FALSE(savedReport.headerMissing());

    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        Ccdr_record want = expected[i];
        CdrCopyField(want.caller_number, asSpreadsheetNumber(want.caller_number).c_str());
        CdrCopyField(want.dialed_number, asSpreadsheetNumber(want.dialed_number).c_str());
        CdrCopyField(want.called_number, asSpreadsheetNumber(want.called_number).c_str());
        CdrCopyField(want.external_line, asSpreadsheetNumber(want.external_line).c_str());
        CdrCopyField(want.FCI, asSpreadsheetNumber(want.FCI).c_str());
        expectSameRecord(want, read[i]);
        if (HasFailure())
            break;
    }
}

} // namespace
