// The words of the status bar and the text of copied rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/status_text.h"
#include "tallix/core/tsv_text.h"

namespace {

// A long dash in UTF-8 with a space on either side, spelled as bytes so that the test does not
// depend on the encoding of the source.
const std::string kDash = " \xE2\x80\x94 ";

TEST(StatusText, Counts)
{
    // Digits are grouped in threes from the right, so the first group may be shorter: 12345678
    // becomes 12, 345 and 678.
    EXPECT_EQ(CdrGroupedCount(0), "0");
    EXPECT_EQ(CdrGroupedCount(999), "999");
    EXPECT_EQ(CdrGroupedCount(1000), "1 000");
    EXPECT_EQ(CdrGroupedCount(1000000), "1 000 000");
    EXPECT_EQ(CdrGroupedCount(12345678), "12 345 678");

    EXPECT_EQ(CdrShownText(37, 1000000, "caller begins with 0911"), "37 of 1 000 000 calls" + kDash +
                                                                      "caller begins with 0911");
    // "of" appears when the number shown differs from the total, even when nothing is shown. When
    // both are equal and no criteria are given, the total stands alone.
    EXPECT_EQ(CdrShownText(0, 5, "caller is 1"), "0 of 5 calls" + kDash + "caller is 1");
    EXPECT_EQ(CdrShownText(1000000, 1000000, ""), "1 000 000 calls");
    EXPECT_EQ(CdrShownText(1, 1, ""), "1 call");
    EXPECT_EQ(CdrShownText(0, 0, ""), "0 calls");
    // Records the table cannot show (no number at all) are still in the store.
    EXPECT_EQ(CdrShownText(2, 3, ""), "2 of 3 calls");
    // A total of -1 means that it is not known, and the text then leaves out the "of" part.
    EXPECT_EQ(CdrShownText(4, -1, "caller is 1"), "4 calls" + kDash + "caller is 1");
}

TEST(StatusText, AfterOpen)
{
    using O = Ccdr_file_outcome;
    // A file that was read counts even if it held no calls: a.cdr and empty.csv make the "2
    // files", while gone.cdr and notes.txt do not. A file that could not be opened still gives "0
    // calls read", but when there were only skipped files, or none, the text says "Nothing
    // opened". The remarks keep the order of the files.
    struct Case {
        std::vector<O> files;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"day.cdr", O::READ, 1000000}}, "1 000 000 calls read from day.cdr"},
        {{{"a.cdr", O::READ, 2}, {"b.csv", O::READ, 1}}, "3 calls read from 2 files"},
        {{{"day9.cdr", O::NOT_OPENED, 0}}, "0 calls read" + kDash + "day9.cdr: could not be opened"},
        {{{"a.cdr", O::READ, 5}, {"empty.csv", O::READ, 0}, {"gone.cdr", O::NOT_OPENED, 0},
          {"notes.txt", O::NOT_CDR, 0}},
         "5 calls read from 2 files" + kDash +
             "empty.csv: no calls in it; gone.cdr: could not be opened; notes.txt: not a .cdr or .csv file, skipped"},
        {{{"notes.txt", O::NOT_CDR, 0}}, "Nothing opened" + kDash + "notes.txt: not a .cdr or .csv file, skipped"},
        {{}, "Nothing opened"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CdrOpenText(c.files), c.text);
}

TEST(StatusText, WhileFollowing)
{
    // Of a setup time only the time of day is shown: "2026-10-25 02:30:00+0100" loses its date and
    // its offset. Parts whose text is empty or whose count is 0 are left out along with their
    // words.
    struct Case {
        Ccdr_follow_status status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"day.cdr", 1234567, "2026-03-29 14:03:22", "14:03:25", 0, ""},
         "Following day.cdr: 1 234 567 calls, the newest set up at 14:03:22, the last came at 14:03:25"},
        {{"day.cdr", 0, "", "", 0, ""}, "Following day.cdr: 0 calls"},
        {{"d.csv", 1, "2026-10-25 02:30:00+0100", "", 1, ""},
         "Following d.csv: 1 call, the newest set up at 02:30:00; 1 new call not in view"},
        {{"day.cdr", 2000, "2026-03-29 14:03:22", "14:05:02", 1500, "cut short at 14:05:01, read again from its start"},
         "Following day.cdr: 2 000 calls, the newest set up at 14:03:22, the last came at 14:05:02; 1 500 new calls "
         "not in view; cut short at 14:05:01, read again from its start"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CdrFollowingText(c.status), c.text);

    EXPECT_EQ(CdrFollowEndedText(cases[0].status, false), "Stopped following day.cdr: 1 234 567 calls read");
    // The flag tells that the file was deleted. The call not in view, which the running text
    // mentioned, is not repeated at the end.
    EXPECT_EQ(CdrFollowEndedText(cases[2].status, true), "d.csv was deleted: following stopped after 1 call");
}

TEST(TsvText, QuotesOnlyWhatNeedsIt)
{
    std::string out;
    CdrAppendTsvLine(out, {"plain", "", "a b,c;'d'"});
    // A tab, a line feed, a carriage return or a quote puts the value in quotes, and quotes inside
    // are doubled. A value of one quote thus becomes four.
    CdrAppendTsvLine(out, {"tab\there", "line\nbreak", "cr\rhere", "say \"hi\"", "\""});
    // A line without values still adds its line feed.
    CdrAppendTsvLine(out, {});
    EXPECT_EQ(out, "plain\t\ta b,c;'d'\n"
                   "\"tab\there\"\t\"line\nbreak\"\t\"cr\rhere\"\t\"say \"\"hi\"\"\"\t\"\"\"\"\n"
                   "\n");
}

} // namespace
