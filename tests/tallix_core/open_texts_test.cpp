// What the window tells after Open, and what a file saved afterwards lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/open_texts.h"
#include "tallix/core/save_warning.h"

namespace {

// Spelled as UTF-8 bytes, so the expected texts do not depend on the encoding the compiler takes
// this source to be in. The space after the last byte also ends its hex escape.
const std::string kDash = " \xE2\x80\x94 ";
using O = Ccdr_file_outcome;

// Makes the outcome of one file without reading any. The rows go into the outcome and the read
// count but not into the report, which is why the expected reports say "0 records" even for a file
// of 2000 calls.
Ccdr_imported_file file(const std::string &name, Ccdr_file_outcome::Result result, int rows, bool readFailed = false)
{
    Ccdr_imported_file f;
    f.outcome = {name, result, rows};
    f.read = rows;
    f.report = Ccdr_read_report(name, CDR_FORMAT_BINARY);
    if (readFailed)
        f.report.markReadFailed();
    // Only a file that was not opened has a reason, and the report is expected to repeat it after
    // the file's line.
    if (result == Ccdr_file_outcome::NOT_OPENED)
        f.why = "Permission denied";
    return f;
}

Ccdr_import_result result(std::vector<Ccdr_imported_file> files, bool stopped = false, int64_t withFee = 0)
{
    // The record total starts at 0 and is summed below from r.files, since the parameter has been
    // moved from. Files of 2, 0 and 1 rows give 3.
    Ccdr_import_result r{std::move(files), 0, withFee, stopped};
    for (const Ccdr_imported_file &f : r.files)
        r.records += f.outcome.rows;
    return r;
}

// Works on its own copy and sets the refused count alone; the record total stays, so 1500 calls
// are still told as read when 1200 were refused.
Ccdr_import_result refusing(Ccdr_import_result r, int64_t refused)
{
    r.refused = refused;
    return r;
}

TEST(OpenTexts, StatusTitleAndReport)
{
    struct Case {
        const char *name;
        Ccdr_import_result result;
        std::string status;
        bool warns;
        std::string title;
        std::string report;
    };
    // Only damage and refused records warn; a file not opened, one skipped and a stopped Open are
    // told without a warning. Files are counted by what was read: of three with one not opened,
    // the status and the title say "2 files".
    const Case cases[] = {
        {"one file", result({file("day.cdr", O::READ, 2000)}), "2 000 calls read from day.cdr", false,
         "day.cdr" + kDash + "Tallix", "day.cdr: 0 records, none look damaged\n\n"},
        {"two files, one not opened, stopped",
         result({file("a.cdr", O::READ, 2), file("gone.cdr", O::NOT_OPENED, 0), file("b.cdr", O::READ, 1)}, true),
         "Stopped after 3 calls" + kDash + "3 calls read from 2 files" + kDash + "gone.cdr: could not be opened",
         false, "2 files" + kDash + "Tallix",
         "a.cdr: 0 records, none look damaged\n\n"
         "gone.cdr: could not be opened: Permission denied\n\n"
         "b.cdr: 0 records, none look damaged\n\n"
         "Stopped after 3 calls\n"},
        {"nothing of a kind to read", result({file("notes.txt", O::NOT_CDR, 0)}),
         "Nothing opened" + kDash + "notes.txt: not a .cdr or .csv file, skipped", false, "Tallix",
         "notes.txt: not a .cdr or .csv file, skipped\n\n"},
        {"damage is told and warns", result({file("day.cdr", O::READ, 5, true)}),
         "5 calls read from day.cdr; day.cdr could not be read to its end", true, "day.cdr" + kDash + "Tallix",
         "day.cdr: 0 records, none look damaged\n  could not be read to its end\n\n"},
        {"no files", result({}), "Nothing opened", false, "Tallix", ""},
        {"records the SQL table refused are told and warn", refusing(result({file("day.cdr", O::READ, 1500)}), 1200),
         "1 500 calls read from day.cdr; 1 200 calls not in the SQL table, which refused them", true,
         "day.cdr" + kDash + "Tallix",
         "day.cdr: 0 records, none look damaged\n\n"
         "1 200 calls not in the SQL table, which refused them\n"
         "  (a trigger or a view made in the SQL console, say):\n"
         "  the table shows them; queries, filters and statistics leave them out\n\n"},
    };
    for (const Case &c : cases) {
        // The four texts come from the one result, so a change to how it is counted can show in
        // several of them.
        const Copen_texts texts(c.result);
        EXPECT_EQ(texts.status, c.status) << c.name;
        EXPECT_EQ(texts.warns, c.warns) << c.name;
        EXPECT_EQ(texts.title, c.title) << c.name;
        EXPECT_EQ(texts.report, c.report) << c.name;
    }
}

TEST(OpenTexts, ReportOfParts)
{
    // Without parts the report is empty, not a lone line break.
    EXPECT_EQ(CdrReportText(std::vector<std::string>()), "");
    EXPECT_EQ(CdrReportText(std::vector<std::string>(), "Stopped"), "Stopped\n");
    // Each part brings its own line break and gets a second one, which leaves a blank line after
    // it; a closing line such as "Stopped" gets just one.
    EXPECT_EQ(CdrReportText({"a: 1 record\n", "b: 2 records\n"}), "a: 1 record\n\nb: 2 records\n\n");
    // The CSV format makes the report speak of lines where the others speak of records.
    Ccdr_read_report failed("b.csv", CDR_FORMAT_CSV);
    failed.markReadFailed();
    EXPECT_EQ(CdrReadReportsText({Ccdr_read_report("a.cdr"), failed}),
              "a.cdr: 0 records, none look damaged\n\nb.csv: 0 lines, none look damaged\n  could not be read to its "
              "end\n\n");
}

TEST(OpenTexts, DroppedFilesOpenWhenAnyIsOfAKindToRead)
{
    struct Case {
        std::vector<Ccdr_import_source> dropped;
        bool opens;
        std::string nothing;
    };
    // The test creates none of these paths, so the answer must not depend on the files being
    // there. A compressed .csv.gz counts as a kind to read.
    const Case cases[] = {
        {{{"/tmp/day.cdr", "day.cdr"}}, true, ""},
        // One file Open reads is enough: the others are told of once read.
        {{{"/tmp/notes.txt", "notes.txt"}, {"/tmp/day.csv.gz", "day.csv.gz"}}, true, ""},
        {{{"/tmp/notes.txt", "notes.txt"}, {"/tmp/a.pdf", "a.pdf"}}, false,
         "Nothing opened" + kDash + "notes.txt: not a .cdr or .csv file, skipped; a.pdf: not a .cdr or .csv file, "
                                    "skipped"},
        {{}, false, "Nothing opened"},
    };
    for (const Case &c : cases) {
        // A marker, not an empty text, so that the check below can tell "left alone" from
        // "cleared": when the drop opens, the caller's text must stay as it was.
        std::string nothing = "untouched";
        EXPECT_EQ(CdrDropOpens(c.dropped, nothing), c.opens) << c.nothing;
        EXPECT_EQ(nothing, c.opens ? "untouched" : c.nothing);
    }
}

TEST(SaveWarning, WhatTheSavedFileLacks)
{
    struct Case {
        const char *name;
        Ccdr_import_result opened;
        int64_t written;
        std::string text;
        bool warns;
    };
    // A stopped Open is added after a comma and lost fees after a semicolon, in that order when
    // both apply. Either one warns.
    const Case cases[] = {
        {"all of it", result({file("day.cdr", O::READ, 12)}), 12, "Saved 12 calls to /tmp/x.csv", false},
        {"one call", result({file("day.cdr", O::READ, 1)}), 1, "Saved 1 call to /tmp/x.csv", false},
        {"a stopped Open", result({file("day.cdr", O::READ, 1200)}, true), 1200,
         "Saved 1 200 calls to /tmp/x.csv, only part of the files opened: Open was stopped", true},
        {"fees", result({file("day.csv", O::READ, 12)}, false, 3), 12,
         "Saved 12 calls to /tmp/x.csv; 3 of the calls read had a fee; the store keeps no fees, so every fee in "
         "x.csv is 0",
         true},
        {"both", result({file("day.csv", O::READ, 12)}, true, 1200), 12,
         "Saved 12 calls to /tmp/x.csv, only part of the files opened: Open was stopped; 1 200 of the calls read "
         "had a fee; the store keeps no fees, so every fee in x.csv is 0",
         true},
    };
    for (const Case &c : cases) {
        Csave_warning warning;
        warning.opened(c.opened);
        // The full path names the file saved; the short name is used where the fees are explained.
        EXPECT_EQ(warning.savedText(c.written, "/tmp/x.csv", "x.csv"), c.text) << c.name;
        EXPECT_EQ(warning.warns(), c.warns) << c.name;
    }
    // The next Open is what counts.
    Csave_warning warning;
    // The first result would tell of a stop and of 3 fees. The second has neither, and nothing of
    // the first may remain in the text or the warning.
    warning.opened(result({file("day.csv", O::READ, 12)}, true, 3));
    warning.opened(result({file("day.cdr", O::READ, 12)}));
    EXPECT_EQ(warning.savedText(12, "x.csv", "x.csv"), "Saved 12 calls to x.csv");
    EXPECT_FALSE(warning.warns());
}

} // namespace
