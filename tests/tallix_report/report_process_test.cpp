// tallix-report run as a program: its exit statuses and messages, and its
// results against the core's own answers for the same files (the store
// loaded as File / Open loads it, Query / Filter's view, the statistics
// window's figures, Save as, Save result as).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "generated_day.h" // tests/support
#include "report_options.h"
#include "report_stats_output.h"
#include "scratch_dir.h"
#include "spawn_child.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/result_csv.h"

#include <zlib.h>

// posix_spawn takes the child's environment as an argument, and run passes this one on. The
// program and the core calls made in this process therefore see the same variables, the time zone
// among them.
extern char **environ;

namespace {

// The outcome of one run. A status of -1 means that the program could not be started; one above
// 128 means that a signal ended it, 139 for example after signal 11.
struct Crun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with args, standard input from stdinPath, in the
// environment env (NULL-ended) or the test's own.
Crun runProgram(const ScratchDir &dir, const std::string &program, const std::vector<std::string> &args,
                const std::string &stdinPath = "/dev/null", char *const *env = environ)
{
    const std::string outPath = dir.file("run.out"), errPath = dir.file("run.err");
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    Crun result;
    const pid_t pid = SpawnChild(all, stdinPath, outPath, errPath, false, env);
    if (pid == 0)
        return result;
    result.status = WaitChild(pid);
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

// Runs tallix-report with args, standard input from stdinPath.
Crun run(const ScratchDir &dir, const std::vector<std::string> &args, const std::string &stdinPath = "/dev/null")
{
    return runProgram(dir, TALLIX_REPORT_EXE, args, stdinPath);
}

// count generated records from seed over the day after `days` days,
// binary or as the CSV the viewer saves.
std::string generate(uint32_t count, uint64_t seed, uint32_t days, bool csv)
{
    Ccdr_gen_options options;
    options.profile = CDRGEN_PROFILE_FLAT;
    options.seed = seed;
    options.count = count;
    options.versions = {0, 1, 2, 3, 4, 5};
    options.start = k0329 + days * 86400;
    options.blankEvery = 97; // records without numbers give no row
    return generatedBytes(options, csv, [](const Ccdr_gen_record &) {});
}

// Declared ahead because the fixture's forEachCriteria names it, while its definition comes after
// the class.
struct Ccriteria;

class ReportProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the directory's lifetime is that of the suite: made before the
        // first test and deleted after the last one.
        dir = new ScratchDir;
        ASSERT_TRUE(dir->ok());
        writeBytes(dir->file("day1.cdr"), generate(3000, 1, 0, false));
        writeBytes(dir->file("day2.csv"), generate(1500, 2, 1, true));
        // The same bytes are written plain and compressed. The store reads the plain file and the
        // program the .gz, so a comparison of results covers the decompression as well.
        const std::string third = generate(2000, 3, 2, false);
        writeBytes(dir->file("day3.cdr"), third);
        gzFile gz = gzopen(dir->file("day3.cdr.gz").c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        gzwrite(gz, third.data(), static_cast<unsigned>(third.size()));
        // Closing writes out what is still buffered and the end of the gzip stream; the file is
        // complete only after it.
        gzclose(gz);
        // Another seed over the same 24 hours as day2.csv, so that calls from two inputs overlap
        // in time.
        writeBytes(dir->file("stdin.cdr"), generate(700, 4, 1, false));
        writeBytes(dir->file("empty.cdr"), "");
        writeBytes(dir->file("empty.csv"), "");
        writeBytes(dir->file("notes.txt"), "not a CDR file\n");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static std::string file(const char *name) { return dir->file(name); }

    // The program is given day1.cdr, day2.csv, day3.cdr.gz and
    // standard input (stdin.cdr); the store is loaded with the plain files.
    static std::vector<std::string> programFiles()
    {
        return {file("day1.cdr"), file("day2.csv"), file("day3.cdr.gz"), "-"};
    }
    static std::vector<Ccdr_import_source> storeSources()
    {
        std::vector<Ccdr_import_source> sources;
        for (const char *name : {"day1.cdr", "day2.csv", "day3.cdr", "stdin.cdr"})
            sources.push_back({file(name), name});
        return sources;
    }
    // withFee: the calls stored whose file gave them a fee.
    void load(Ccdr_store &store, int64_t *withFee = nullptr)
    {
        const Ccdr_import_result result = CdrImportFiles(store, storeSources(), true, nullptr);
        ASSERT_GT(result.records, 6000);
        if (withFee)
            *withFee = result.withFee;
    }
    // The CSV lines, as the store gives their records back, of the records
    // whose file gave them a fee.
    static std::multiset<std::string> linesWithFee(const std::vector<Ccdr_import_source> &sources)
    {
        std::multiset<std::string> lines;
        Czub_tmp_str line;
        CdrReadSources(sources, [&](const Ccdr_record &record) {
            if (record.fee == 0)
                return;
            const Ccdr_record stored = CdrStoredRecord(record);
            CdrFormatCsvLine(&stored, line);
            lines.insert(line.c_str());
        });
        return lines;
    }
    Crun runOnFiles(std::vector<std::string> args)
    {
        for (const std::string &f : programFiles())
            args.push_back(f);
        return run(*dir, args, file("stdin.cdr"));
    }

    // Runs check on each criteria of the table, given the store loaded
    // with the files and the view of Query / Filter with those criteria.
    void forEachCriteria(const std::function<void(const Ccriteria &, Ccdr_store &, const Ccdr_view &)> &check);

    static ScratchDir *dir;
};
ScratchDir *ReportProcess::dir = nullptr;

// The criteria as options, and the same as the filter dialog's.
struct Ccriteria {
    // args and filter have to state the same criteria. The tests compare the program given the one
    // with the core given the other, so a change to one side needs the same change on the other.
    std::vector<std::string> args;
    Ccdr_filter filter;
};

// Needs the loaded store because two of the entries use a caller number found in it; a made-up
// number might match nothing.
std::vector<Ccriteria> criteriaTable(Ccdr_store &store)
{
    // A caller number that is in the files.
    std::string caller;
    // Returning false ends the walk. It goes on past callers of fewer than 4 characters, blank
    // ones included, so that a prefix of two digits can be cut from the number found.
    store.forEachRecord(CdrAllRecordsView(), [&caller](const Ccdr_record &r) {
        caller = r.caller_number;
        return caller.size() < 4;
    });
    using F = Ccdr_filter;
    std::vector<Ccriteria> table;
    // No criteria at all, the whole store. The checks recognise this entry by its empty args and
    // test the number of calls there.
    table.push_back({{}, F()});
    F f;
    // where and how keep the filter's defaults, so this entry also tests that --caller alone means
    // what those defaults mean.
    f.number = caller;
    table.push_back({{"--caller", caller}, f});
    // Starts from a fresh filter, so that no criterion of the entry before carries over.
    f = F();
    f.number = caller.substr(0, 2);
    f.where = F::ANY_NUMBER;
    f.how = F::BEGINS_WITH;
    f.answered = F::ANSWERED;
    table.push_back({{"--number", f.number, "--begins", "--answered"}, f});
    f = F();
    f.setupFrom = "2026-03-30";
    f.setupTo = "2026-03-31 12:00:00";
    f.number = "5";
    f.where = F::CALLED;
    f.how = F::CONTAINS;
    // Both ways of giving a value are used, as the next argument and after an equals sign. The
    // value after the equals sign holds a space and still has to arrive as one.
    table.push_back({{"--from", "2026-03-30", "--to=2026-03-31 12:00:00", "--called", "5", "--contains"}, f});
    f = F();
    f.answered = F::NOT_ANSWERED;
    f.durationTo = "0";
    // The filter holds the switch and the value apart; on the command line the one option
    // --direction stands for both.
    f.anyDirection = false;
    f.direction = 1;
    table.push_back({{"--not-answered", "--max-duration", "0", "--direction", "1"}, f});
    f = F();
    f.anyLine = false;
    f.line = "";
    f.durationFrom = "60";
    table.push_back({{"--line", "", "--min-duration=60"}, f});
    return table;
}

// The calls whose fee a run says it lost in `where` ("tallix-report: 1 234
// of the calls read had a fee; the store keeps no fees, so every fee in
// WHERE is 0"): 0 when err is empty, -1 when it says anything else.
int64_t feesTold(const std::string &err, const std::string &where)
{
    if (err.empty())
        return 0;
    const std::string prefix = "tallix-report: ";
    const std::string rest = " of the calls read had a fee; the store keeps no fees, so every fee in " + where + " is 0\n";
    if (err.size() <= prefix.size() + rest.size() || err.rfind(prefix, 0) != 0 ||
        err.compare(err.size() - rest.size(), rest.size(), rest) != 0)
        return -1;
    int64_t count = 0;
    for (size_t i = prefix.size(); i < err.size() - rest.size(); ++i) {
        if (err[i] == ' ')
            continue;
        if (err[i] < '0' || err[i] > '9')
            return -1;
        count = count * 10 + (err[i] - '0');
    }
    return count;
}

// Quotes each argument, so that an empty one or one with a space can be told in the trace of a
// failed case.
std::string joined(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &a : args)
        text += "'" + a + "' ";
    return text;
}

// Loads the store once and builds a fresh view for each entry. check gets the store by reference
// and must leave its records as they are, since the entries after it use the same store.
void ReportProcess::forEachCriteria(
    const std::function<void(const Ccriteria &, Ccdr_store &, const Ccdr_view &)> &check)
{
    Ccdr_store store;
    load(store);
    for (const Ccriteria &c : criteriaTable(store)) {
        // Names the criteria in failures reported from within check too, as it is in force until
        // the end of this turn of the loop.
        SCOPED_TRACE(joined(c.args));
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(c.filter, view));
        check(c, store, view);
    }
}

TEST_F(ReportProcess, BadOptionsAndCriteriaAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char *message; // a part of the first line on standard error
    };
    // The group cases lie at the edges of what is accepted: 13 digits are refused here, while
    // called:12 is taken in StatsAreTheWindowsFigures; zero digits and a colon without a number
    // are refused.
    const Case cases[] = {
        {{}, "a command is needed"},
        {{"report"}, "unknown command 'report'"},
        {{"stats", "--bogus", "a.cdr"}, "unknown option '--bogus'"},
        {{"calls", "--json", "a.cdr"}, "unknown option '--json' for calls"},
        {{"check", "-o", "x", "a.cdr"}, "unknown option '-o' for check"},
        {{"convert", "--caller", "1", "a.cdr", "-o", "x.csv"}, "unknown option '--caller' for convert"},
        {{"stats", "--csv", "--json", "a.cdr"}, "--json and --csv cannot be given together"},
        {{"stats", "--from", "yesterday", "a.cdr"}, "--from: Not a time. Use YYYY-MM-DD HH:MM:SS"},
        {{"calls", "--from", "2026-03-30", "--to", "2026-03-29", "a.cdr"},
         "--to: Earlier than the time it starts from."},
        {{"calls", "--min-duration", "-1", "a.cdr"}, "--min-duration: Not a duration. Use whole seconds"},
        {{"calls", "--min-duration", "9", "--max-duration", "8", "a.cdr"},
         "--max-duration: Shorter than the duration it starts from."},
        {{"calls", "--begins", "a.cdr"}, "--begins needs --caller, --called, --dialed or --number"},
        {{"calls", "--caller", "1", "--called", "2", "a.cdr"}, "--called and --caller cannot be given together"},
        {{"calls", "--caller", "", "a.cdr"}, "--caller needs a number"},
        {{"calls", "--answered", "--not-answered", "a.cdr"}, "cannot be given together"},
        {{"calls", "--direction", "in", "a.cdr"}, "--direction: Not a direction"},
        {{"calls", "--answered=yes", "a.cdr"}, "--answered takes no value"},
        {{"calls", "--caller", "1", "--caller", "2", "a.cdr"}, "--caller is given twice"},
        {{"calls", "a.cdr", "--line"}, "--line needs a value"},
        {{"stats"}, "no file given"},
        {{"calls", "-", "-"}, "standard input (-) can be read only once"},
        {{"convert", "a.cdr"}, "convert needs -o OUT.csv"},
        {{"convert", "a.cdr", "-o", "-"}, "convert writes a file"},
        {{"sql"}, "sql needs a statement"},
        {{"stats", "--by", "week", "a.cdr"}, "--by: not a group: 'week'"},
        {{"stats", "--by", "called:13", "a.cdr"}, "--by: not a group: 'called:13'"},
        {{"stats", "--by", "caller:0", "a.cdr"}, "--by: not a group: 'caller:0'"},
        {{"stats", "--by=called:", "a.cdr"}, "--by: not a group: 'called:'"},
        {{"calls", "--by", "hour", "a.cdr"}, "unknown option '--by' for calls"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Crun r = run(*dir, c.args);
        // The tests make no a.cdr, and a file that cannot be read gives status 3. Status 2
        // therefore shows that the options are judged before the files are opened.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 can match only at the start of the text, so this tests the prefix.
        // The message must stand on the first line, the pointer to the help may follow later.
        EXPECT_EQ(r.err.rfind("tallix-report: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help'."), std::string::npos) << r.err;
    }

    // A statement the store refuses is the user's to put right too.
    const Crun r = run(*dir, {"sql", "select nothing_here from tbl_cdr", file("day1.cdr")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("nothing_here"), std::string::npos) << r.err;
}

TEST_F(ReportProcess, HelpAndVersion)
{
    struct Case {
        std::vector<std::string> args;
        const char *firstLine;
    };
    // Help needs neither a file nor the options a command requires: stats alone is a usage error,
    // stats --help is not.
    const Case cases[] = {
        {{"--help"}, "Usage: tallix-report COMMAND [OPTION]... FILE..."},
        {{"-h"}, "Usage: tallix-report COMMAND [OPTION]... FILE..."},
        {{"stats", "--help"}, "Usage: tallix-report stats [--by GROUP] [--csv|--json] [-o OUT] [CRITERIA] FILE..."},
        {{"calls", "-h"}, "Usage: tallix-report calls [--tsv] [--oldest-first] [-o OUT] [CRITERIA] FILE..."},
        {{"convert", "--help"}, "Usage: tallix-report convert FILE... -o OUT.csv"},
        {{"check", "--help"}, "Usage: tallix-report check FILE..."},
        {{"sql", "--help"}, "Usage: tallix-report sql [-o OUT] STATEMENT FILE..."},
        {{"--version"}, "tallix-report " TALLIX_REPORT_VERSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Crun r = run(*dir, c.args);
        EXPECT_EQ(r.status, 0);
        // Only the first line is compared, which leaves the rest of the help text free to change.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ReportProcess, FilesThatCannotBeReadLeaveTheOutputAlone)
{
    // The output file exists beforehand with known content. If the program opened it for writing
    // before it had read its inputs, the content would be gone.
    writeBytes(file("kept.json"), "old");
    struct Case {
        std::vector<std::string> args;
        const char *named; // on standard error
    };
    const std::string missing = file("missing.cdr");
    // A readable file stands before the bad one in some cases and after it in another, so reading
    // one file successfully must not be enough to start writing.
    const Case cases[] = {
        {{"stats", "-o", file("kept.json"), file("day1.cdr"), missing}, "missing.cdr: No such file or directory"},
        {{"calls", "-o", file("kept.json"), dir->path() + "/sub.cdr", file("day1.cdr")}, "sub.cdr: "},
        {{"convert", file("day1.cdr"), file("notes.txt"), "-o", file("kept.json")},
         "notes.txt: neither a .cdr nor a .csv file"},
        {{"sql", "-o", file("kept.json"), "select 1", missing}, "missing.cdr: No such file or directory"},
        {{"check", file("day1.cdr"), missing}, "missing.cdr: No such file or directory"},
    };
    std::ofstream(file("sub.cdr")).close();
    std::remove(file("sub.cdr").c_str());
    // A directory whose name ends like that of a binary file: the name passes, the reading fails.
    // Its case asks only for the name in the message.
    ASSERT_EQ(mkdir(file("sub.cdr").c_str(), 0700), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Crun r = run(*dir, c.args);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(file("kept.json")), "old");
    }
    // check reports the files it could read all the same.
    const Crun r = run(*dir, {"check", file("day1.cdr"), missing});
    // Numbers are printed with a space between the thousands. The count is of records in the file,
    // so the 30 without numbers are part of the 3 000.
    EXPECT_NE(r.out.find("day1.cdr: 3 000 records"), std::string::npos) << r.out;
    rmdir(file("sub.cdr").c_str());
}

TEST_F(ReportProcess, EmptyFilesHoldNoCalls)
{
    Crun r = run(*dir, {"calls", file("empty.cdr"), file("empty.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCdrCsvHeader);
    r = run(*dir, {"stats", "--json", "-"}, file("empty.cdr"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"total\": {\"calls\": 0, \"answered\": 0, \"talk_seconds\": 0}"), std::string::npos);
    // Without calls there is neither a first nor a last one, so the period is null rather than a
    // pair of made-up times.
    EXPECT_NE(r.out.find("\"period\": null"), std::string::npos);
    r = run(*dir, {"check", file("empty.cdr"), file("empty.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(ReportProcess, CheckTellsWhatLooksWrong)
{
    const std::string day = readBytes(file("day1.cdr"));
    // The shortest record has 237 bytes, so taking 100 off the end cuts into the last record
    // without removing it whole.
    writeBytes(file("cut.cdr"), day.substr(0, day.size() - 100));
    // The same CSV is given by name and on standard input, where there is no file name to tell its
    // format.
    Crun r = run(*dir, {"check", file("day2.csv"), "-"}, file("day2.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("standard input: 1 485 lines, none look damaged"), std::string::npos) << r.out;
    r = run(*dir, {"check", file("day2.csv"), file("cut.cdr")});
    // Status 1 means that the files were read but something in them looks damaged; a file that
    // cannot be read gives 3.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
}

TEST_F(ReportProcess, ConvertWritesWhatOpenThenSaveAsWrites)
{
    Ccdr_store store;
    int64_t withFee = 0;
    load(store, &withFee);
    ASSERT_GT(withFee, 100);
    ASSERT_TRUE(CdrExportCsv(store, CdrAllRecordsView(), file("expected.csv").c_str()).saved);
    const Crun r = runOnFiles({"convert", "-o", file("converted.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The fees are written as 0, as Save as writes them, and said to be.
    EXPECT_EQ(feesTold(r.err, file("converted.csv")), withFee) << r.err;
    const std::string converted = readBytes(file("converted.csv"));
    EXPECT_EQ(converted, readBytes(file("expected.csv")));
    // Black box: the header, then a CR LF line per record that gives a row.
    EXPECT_EQ(converted.rfind(kCdrCsvHeader, 0), 0u);
    EXPECT_EQ(static_cast<int64_t>(std::count(converted.begin(), converted.end(), '\n')), store.count() + 1);
}

TEST_F(ReportProcess, FeesNotKeptAreTold)
{
    // Fees 150, 0 and -20 in calls that give rows, 99 in one without
    // numbers, which gives none.
    const std::string header = CDRGEN_CSV_HEADER;
    const std::string feeLines = header +
                                 "0,\"0911\",\"\",\"0301\",60,150,\"2026-03-29 10:00:00\",\"\",\"\",\"\",\"\",1,\"\",\"\"\r\n"
                                 "0,\"0912\",\"\",\"0302\",0,0,\"2026-03-29 10:01:00\",\"\",\"\",\"\",\"\",1,\"\",\"\"\r\n"
                                 "0,\"0913\",\"\",\"0303\",30,-20,\"2026-03-29 10:02:00\",\"\",\"\",\"\",\"\",1,\"\",\"\"\r\n"
                                 "0,\"\",\"\",\"\",10,99,\"2026-03-29 10:03:00\",\"\",\"\",\"\",\"\",1,\"\",\"\"\r\n";
    ASSERT_TRUE(writeBytes(file("fees.csv"), feeLines));
    const std::string fees = file("fees.csv"), out = file("fees.out.csv");
    const std::string told = " of the calls read had a fee; the store keeps no fees, so every fee in ";
    struct Case {
        std::vector<std::string> args;
        std::string err; // all of it
        int lines;       // records written
    };
    const Case cases[] = {
        {{"convert", fees, "-o", out}, "tallix-report: 2" + told + out + " is 0\n", 3},
        {{"calls", "-o", out, fees}, "tallix-report: 2" + told + out + " is 0\n", 3},
        {{"calls", fees}, "tallix-report: 2" + told + "standard output is 0\n", 3},
        {{"calls", "--oldest-first", "-o", "-", fees}, "tallix-report: 2" + told + "standard output is 0\n", 3},
        // Only the calls printed count.
        {{"calls", "--caller", "0913", fees}, "tallix-report: 1" + told + "standard output is 0\n", 1},
        {{"calls", "--caller", "0912", fees}, "", 1},
        {{"calls", "-", fees}, "tallix-report: 4" + told + "standard output is 0\n", 6},
        // The table's columns hold no fee to be 0.
        {{"calls", "--tsv", "-o", out, fees}, "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::remove(out.c_str());
        // Standard input is the same file once more.
        const Crun r = run(*dir, c.args, fees);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        const std::string written = r.out.empty() ? readBytes(out) : r.out;
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), c.lines + 1) << written;
        // Every fee written is 0: the sixth field of each line after the header.
        size_t at = written.find('\n') + 1;
        for (int i = 0; i < c.lines && c.args[1] != "--tsv"; ++i) {
            size_t field = at;
            for (int comma = 0; comma < 5; ++comma)
                field = written.find(',', field) + 1;
            EXPECT_EQ(written.substr(field, 2), "0,") << written.substr(at, written.find('\n', at) - at);
            at = written.find('\n', at) + 1;
        }
    }
    // Written nowhere, told nowhere: a file that cannot be made says only that.
    const Crun r = run(*dir, {"convert", fees, "-o", dir->path() + "/no/such/dir/x.csv"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.find(told), std::string::npos) << r.err;
}

TEST_F(ReportProcess, CallsAreTheRecordsOfQueryFilter)
{
    const std::multiset<std::string> allWithFee = linesWithFee(storeSources());
    ASSERT_GT(allWithFee.size(), 100u);
    forEachCriteria([this, &allWithFee](const Ccriteria &c, Ccdr_store &store, const Ccdr_view &view) {
        std::vector<std::string> lines;
        Czub_tmp_str line;
        std::multiset<std::string> withFee = allWithFee;
        int64_t feesLost = 0;
        store.forEachRecord(view, [&](const Ccdr_record &record) {
            CdrFormatCsvLine(&record, line);
            lines.push_back(line.c_str());
            const auto found = withFee.find(lines.back());
            if (found != withFee.end()) {
                withFee.erase(found);
                ++feesLost;
            }
            return true;
        });
        std::string oldestFirst = kCdrCsvHeader, newestFirst = kCdrCsvHeader;
        for (const std::string &l : lines)
            oldestFirst += l;
        for (auto l = lines.rbegin(); l != lines.rend(); ++l)
            newestFirst += *l;

        std::vector<std::string> args = {"calls"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Crun r = runOnFiles(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, newestFirst);
        // The fees of the calls printed, which are 0 in the output.
        EXPECT_EQ(feesTold(r.err, "standard output"), feesLost) << r.err;
        args.push_back("--oldest-first");
        r = runOnFiles(args);
        EXPECT_EQ(r.out, oldestFirst);
        EXPECT_EQ(feesTold(r.err, "standard output"), feesLost) << r.err;
        if (c.args.empty()) {
            EXPECT_GT(lines.size(), 6000u);
            EXPECT_EQ(feesLost, static_cast<int64_t>(allWithFee.size()));
        }
    });
    // As text: the table's header and columns, among which no fee is lost.
    const Crun r = run(*dir, {"calls", "--tsv", "--oldest-first", file("day2.csv")});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "direction\tcaller_number\tdialed_number\tcalled_number\texternal_line\tduration (s)\tsetup_time\t"
              "alert_time\tconnect_time\trelease_time\tservice\taddress\tFCI");
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 1400);
}

TEST_F(ReportProcess, TimesOfDayTakeTheOtherBoundsDayOrTheFirstCalls)
{
    // The files of the second and the first day: the first call's day is
    // found in the file read last.
    Ccdr_store store;
    const std::vector<Ccdr_import_source> sources = {{file("day2.csv"), "day2.csv"}, {file("day1.cdr"), "day1.cdr"}};
    const Ccdr_import_result loaded = CdrImportFiles(store, sources, true, nullptr);
    ASSERT_GT(loaded.records, 4000);
    const std::multiset<std::string> allWithFee = linesWithFee(sources);
    std::string firstDay;
    ASSERT_TRUE(CdrFirstSetupDay(store, firstDay));
    EXPECT_EQ(firstDay, "2026-03-29");

    struct Case {
        const char *from, *to;
        bool takesFirstDay;
    };
    const Case cases[] = {
        {"10:00", "10:59", true},
        {"", "00:30", true},
        {"2026-03-30 10:00", "10:30", false},
        {"09:15", "2026-03-30", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " | " + c.to);
        Ccdr_filter filter;
        filter.setupFrom = c.from;
        filter.setupTo = c.to;
        EXPECT_EQ(CdrFilterNeedsFirstDay(filter), c.takesFirstDay);
        filter.firstDay = firstDay;
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(filter, view));
        std::string expected = kCdrCsvHeader;
        Czub_tmp_str line;
        size_t calls = 0;
        int64_t feesLost = 0;
        store.forEachRecord(view, [&](const Ccdr_record &record) {
            CdrFormatCsvLine(&record, line);
            expected += line.c_str();
            feesLost += static_cast<int64_t>(allWithFee.count(line.c_str()));
            ++calls;
            return true;
        });
        EXPECT_GT(calls, 10u);
        const Crun r = run(*dir, {"calls", "--oldest-first", "--from", c.from, "--to", c.to, file("day2.csv"),
                                  file("day1.cdr")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(feesTold(r.err, "standard output"), feesLost) << r.err;
        EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes instead of " << expected.size();
    }

    // Standard input cannot be read once for the day and again for the calls.
    Crun r = runOnFiles({"stats", "--from", "10:00"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("standard input can be read only once"), std::string::npos) << r.err;
    // A time of day that does not read is a usage error before any file is read.
    r = run(*dir, {"calls", "--to", "10:60", "no-such-file.cdr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--to: Not a time. Use YYYY-MM-DD HH:MM:SS"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HH:MM on the other bound's day"), std::string::npos) << r.err;
    // Only once it has the day can it be checked against a bound in seconds
    // (2026-03-29 09:00:00, summer time).
    r = run(*dir, {"calls", "--from", "10:00", "--to", "@1774767600", file("day1.cdr")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--to: Earlier than the time it starts from."), std::string::npos) << r.err;
}

TEST_F(ReportProcess, StatsAreTheWindowsFigures)
{
    forEachCriteria([this](const Ccriteria &c, Ccdr_store &store, const Ccdr_view &view) {
        Ccdr_stats expected;
        ASSERT_TRUE(CdrStatsOfView(store, view, expected, nullptr));
        std::vector<std::string> args = {"stats", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Crun r = runOnFiles(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ReportStatsJson(expected));
        // The format option sits at index 1, ahead of the criteria, so replacing it leaves the
        // rest of the command as it was.
        args[1] = "--csv";
        r = runOnFiles(args);
        EXPECT_EQ(r.out, CdrStatsCsv(CdrStatsTables(expected)));
        if (c.args.empty()) {
            EXPECT_EQ(expected.total.calls, store.count());
        }
    });
    // Grouped, as the window groups the same records.
    Ccdr_store store;
    load(store);
    for (const char *by : {"hour", "day", "line", "direction", "service", "caller:3", "called:4", "called:12"}) {
        SCOPED_TRACE(by);
        Ccdr_group_by groupBy;
        // The program's own reader turns the text into the group that is handed to the core, so
        // the table holds just the spelling a user would type.
        ASSERT_TRUE(ReportReadGroupBy(by, groupBy));
        Ccdr_stats expected;
        ASSERT_TRUE(CdrStatsOfView(store, CdrAllRecordsView(), expected, nullptr, groupBy));
        // Guards against a comparison in which both sides hold no groups.
        EXPECT_FALSE(expected.groups.empty());
        const Crun grouped = runOnFiles({"stats", "--json", "--by", by});
        EXPECT_EQ(grouped.status, 0) << grouped.err;
        EXPECT_EQ(grouped.out, ReportStatsJson(expected));
        EXPECT_NE(grouped.out.find("\"groups\": [\n    {\"name\": "), std::string::npos);
    }

    // Written to -o, nothing on standard output.
    const Crun r = run(*dir, {"stats", "-o", file("stats.txt"), file("day1.cdr")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // With neither --csv nor --json the figures are written as text, which begins with the table
    // of totals.
    EXPECT_EQ(readBytes(file("stats.txt")).rfind("Totals\nFigure", 0), 0u);
}

// The environment with the variables given set (NAME=value), for runProgram.
class Cenvironment {
public:
    explicit Cenvironment(const std::vector<std::string> &set) : m_texts(set)
    {
        for (char **e = environ; *e; ++e) {
            const std::string text = *e;
            bool replaced = false;
            for (const std::string &s : set)
                replaced = replaced || text.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
            if (!replaced)
                m_texts.push_back(text);
        }
        for (std::string &t : m_texts)
            m_pointers.push_back(&t[0]);
        m_pointers.push_back(nullptr);
    }
    char *const *get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char *> m_pointers;
};

// With so little memory for the numbers that the files' 14 000 distinct
// numbers go to temporary files, split again there, the output is the
// same to the byte; the files leave nothing in TMPDIR. A limit that does
// not read is a usage error, a folder that takes no file an error.
TEST_F(ReportProcess, StatsWithATinyNumberMemoryAreTheSame)
{
    const std::string tmp = file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const auto stats = [&](const std::vector<std::string> &env, const char *format) {
        std::vector<std::string> args = {"stats", format, "--by", "called:12"};
        for (const std::string &f : programFiles())
            args.push_back(f);
        Cenvironment environment(env);
        return runProgram(*dir, TALLIX_REPORT_EXE, args, file("stdin.cdr"), environment.get());
    };
    for (const char *format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const Crun plain = stats({}, format);
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_FALSE(plain.out.empty());
        if (std::string(format) == "--json") {
            ASSERT_NE(plain.out.find("\"top_callers\": ["), std::string::npos);
            ASSERT_EQ(plain.out.find("\"top_callers\": []"), std::string::npos);
        }
        for (const char *memory : {"1", "8K", "1M"}) {
            SCOPED_TRACE(memory);
            const Crun tiny = stats({std::string("TALLIX_REPORT_NUMBER_MEMORY=") + memory, "TMPDIR=" + tmp}, format);
            EXPECT_EQ(tiny.status, 0) << tiny.err;
            EXPECT_EQ(tiny.err, "");
            EXPECT_EQ(tiny.out, plain.out);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp));

    for (const char *bad : {"", "0", "12X", "-5", "1.5M", "99999999999999999999"}) {
        const Crun r = stats({std::string("TALLIX_REPORT_NUMBER_MEMORY=") + bad}, "--json");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("TALLIX_REPORT_NUMBER_MEMORY is no amount of memory"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const std::string missing = tmp + "/missing";
    const Crun r = stats({"TALLIX_REPORT_NUMBER_MEMORY=1", "TMPDIR=" + missing}, "--json");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("tallix-report: the top numbers could not be counted: cannot make a temporary file in " +
                         missing),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ReportProcess, StatsInAnotherZone)
{
    // A zone 5:45 ahead of UTC: the hours start at a quarter past on the
    // UTC clock, so at :15 of the test's own zone.
    const Crun r = run(*dir, {"stats", "--json", "--tz", "Asia/Kathmandu", file("day1.cdr")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first calls come just after 23:00 UTC on the 28th, which is 04:45 on the 29th in
    // Kathmandu. Their hour is the one that starts at 04:00 there, or 22:15 UTC.
    EXPECT_NE(r.out.find("\"hours\": [\n    {\"start\": \"2026-03-29 04:00:00\""), std::string::npos) << r.out.substr(0, 600);
}

TEST_F(ReportProcess, SqlPrintsWhatSaveResultAsWrites)
{
    Ccdr_store store;
    load(store);
    // The alias with a comma makes the header line depend on correct quoting, and the order by
    // fixes the order of the rows, without which two correct results could differ.
    const char *statement =
        "select external_line, count(*) as calls, sum(duration > 0) as \"answered, too\" from tbl_cdr "
        "group by external_line order by external_line";
    std::string reason;
    ASSERT_TRUE(SaveResultCsv(store.database(), statement, file("expected.csv").c_str(), nullptr, nullptr, reason))
        << reason;
    // The statement has to come directly after the options; the arguments that follow it are taken
    // as files.
    Crun r = runOnFiles({"sql", statement});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, readBytes(file("expected.csv")));
    r = runOnFiles({"sql", "-o", file("result.csv"), statement});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readBytes(file("result.csv")), readBytes(file("expected.csv")));
}

// ------------------------------------------------------ in a spreadsheet

// The lines of a text, without their line ends (CR LF or LF).
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// The fields of a CSV line, quotes taken off.
std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A section of the statistics CSV: the line of its header, and its rows'
// lines [first, end), counted from 0.
struct Csection {
    size_t header = 0;
    size_t first = 0;
    size_t end = 0;
};

Csection sectionOf(const std::vector<std::string> &lines, const std::string &title)
{
    Csection section;
    const size_t at = static_cast<size_t>(std::find(lines.begin(), lines.end(), title) - lines.begin());
    if (at + 1 >= lines.size())
        return section;
    section.header = at + 1;
    section.first = section.end = at + 2;
    while (section.end < lines.size() && !lines[section.end].empty())
        ++section.end;
    return section;
}

// The spreadsheet's name of the cell in column c and line l, from 0: "B17".
std::string cellName(size_t c, size_t l)
{
    return std::string(1, static_cast<char>('A' + c)) + std::to_string(l + 1);
}

// What `stats --csv` writes for a day of generated calls, opened by a
// spreadsheet program: a SUM over a column gives the total, a SUM of a
// total's own cell gives it (a count written "4 000", or a duration
// "13:16", would be a text or a time there), and the busiest numbers keep
// their leading 0. The sums are formulas appended to the file, which the
// spreadsheet works out as it reads it.
TEST(ReportSpreadsheet, TheStatsCsvAddsUpInASpreadsheet)
{
    const std::string ssconvert = SSCONVERT_EXE;
    if (ssconvert.empty())
        FAIL() << "ssconvert was not found when the build was configured: install the Debian package gnumeric "
                  "(tools/install_deps.sh lists it) and configure the build again.";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());

    // A working day, a Monday: a few numbers make most of the calls.
    Ccdr_gen_options options;
    options.seed = 3;
    options.count = 4000;
    options.start = k0329 + 86400;
    std::string records;
    int64_t answered = 0, talk = 0;
    std::set<std::string> callers, called;
    for (uint32_t i = 0; i < options.count; ++i) {
        Ccdr_gen_record rec;
        cdrGenRecord(options, i, rec);
        unsigned char bin[CDRGEN_BIN_MAX_RECORD];
        records.append(reinterpret_cast<const char *>(bin), cdrEncodeBin(rec, false, bin));
        answered += rec.duration > 0 ? 1 : 0;
        talk += rec.duration;
        callers.insert(rec.caller_number);
        called.insert(rec.called_number);
    }
    ASSERT_TRUE(writeBytes(dir.file("day.cdr"), records));
    const Crun r = run(dir, {"stats", "--csv", "--by", "hour", dir.file("day.cdr")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);

    const Csection totals = sectionOf(lines, "Totals"), hours = sectionOf(lines, "Per hour"),
                   groups = sectionOf(lines, "Groups");
    for (const Csection &s : {totals, hours, groups})
        ASSERT_GT(s.end, s.first + 1) << r.out;
    auto total = [&](const std::string &figure) {
        for (size_t l = totals.first; l < totals.end; ++l) {
            if (fieldsOf(lines[l])[0] == figure)
                return "=SUM(" + cellName(1, l) + ")";
        }
        return "no " + figure;
    };
    auto sum = [&](const Csection &s, const std::string &column) {
        const std::vector<std::string> names = fieldsOf(lines[s.header]);
        const size_t c = static_cast<size_t>(std::find(names.begin(), names.end(), column) - names.begin());
        return c < names.size() ? "=SUM(" + cellName(c, s.first) + ":" + cellName(c, s.end - 1) + ")"
                                : "no " + column;
    };
    const std::vector<std::string> formulas = {
        total("Calls"),      total("Answered"),         total("ASR (%)"),         total("ACD (s)"),
        total("Talk time (s)"), sum(hours, "Calls"), sum(groups, "Calls"), sum(groups, "Talk time (s)")};
    std::string sheet = r.out + "Check";
    for (const std::string &formula : formulas)
        sheet += "," + formula;
    ASSERT_TRUE(writeBytes(dir.file("in.csv"), sheet + "\r\n"));

    // Numbers read with a decimal point, whatever the machine's locale.
    std::vector<std::string> envTexts = {"LC_ALL=C.UTF-8"};
    for (char **e = environ; *e; ++e) {
        if (std::string(*e).rfind("LC_ALL=", 0) != 0)
            envTexts.push_back(*e);
    }
    std::vector<char *> env;
    for (std::string &text : envTexts)
        env.push_back(&text[0]);
    env.push_back(nullptr);
    const Crun converted =
        runProgram(dir, ssconvert, {dir.file("in.csv"), dir.file("out.csv")}, "/dev/null", env.data());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::vector<std::string> read = linesOf(readBytes(dir.file("out.csv")));
    ASSERT_GT(read.size(), lines.size()) << converted.err;

    const std::vector<std::string> check = fieldsOf(read[lines.size()]);
    ASSERT_EQ(check.size() > formulas.size() ? check[0] : "", "Check") << read[lines.size()];
    const std::string calls = std::to_string(options.count);
    EXPECT_EQ(check[1], calls);
    EXPECT_EQ(check[2], std::to_string(answered));
    EXPECT_NEAR(std::strtod(check[3].c_str(), nullptr), 100.0 * answered / options.count, 0.05) << check[3];
    EXPECT_NEAR(std::strtod(check[4].c_str(), nullptr), static_cast<double>(talk) / answered, 0.5) << check[4];
    EXPECT_EQ(check[5], std::to_string(talk));
    EXPECT_EQ(check[6], calls) << "the hours' calls";
    EXPECT_EQ(check[7], calls) << "the groups' calls";
    EXPECT_EQ(check[8], std::to_string(talk)) << "the groups' talk time";

    // Every busiest number is one of the calls' own, as it was written.
    size_t leadingZeros = 0;
    for (const auto &numbers : {std::make_pair("Top callers", &callers), std::make_pair("Top called numbers", &called)}) {
        const Csection top = sectionOf(lines, numbers.first);
        ASSERT_GT(top.end, top.first) << numbers.first;
        for (size_t l = top.first; l < top.end; ++l) {
            const std::string number = fieldsOf(read[l])[0];
            EXPECT_EQ(numbers.second->count(number), 1u) << numbers.first << ": " << number;
            leadingZeros += number.rfind('0', 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(leadingZeros, 0u) << "the busiest numbers of these calls include some with a leading 0";
}

} // namespace
