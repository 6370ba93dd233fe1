// The command line of tallix-report: a subcommand, its options and the
// criteria of Query / Filter as options, read without touching any file.
#pragma once

#include <string>
#include <vector>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_stats.h"

enum EreportCommand { REPORT_NONE, REPORT_STATS, REPORT_CALLS, REPORT_CONVERT, REPORT_CHECK, REPORT_SQL, REPORT_SHIP };

enum EreportFormat {
    REPORT_FORMAT_DEFAULT, // stats: text tables; calls: CDR CSV; sql: CSV
    REPORT_FORMAT_CSV,     // stats: the statistics window's CSV
    REPORT_FORMAT_JSON,    // stats
    REPORT_FORMAT_TSV,     // calls
};

struct Creport_options {
    EreportCommand command = REPORT_NONE;
    bool help = false;    // of the command, or of the program without one
    bool version = false;
    std::string output;   // -o: empty for standard output
    bool hasZone = false; // --tz
    std::string zone;
    EreportFormat format = REPORT_FORMAT_DEFAULT;
    bool oldestFirst = false;
    Ccdr_group_by groupBy; // stats --by
    Ccdr_filter filter;
    std::string statement; // sql
    std::string shipTo;       // ship --to: http://[user@]host:port/DATABASE
    std::string cluster;      // ship --cluster
    bool follow = false;      // ship --follow
    std::string server;       // stats, calls --server: http://[user@]host:port/DATABASE
    std::string passwordFile; // ship, --server: --password-file
    int retryFor = 120;       // ship --retry-for: seconds of failing before giving up
    std::vector<std::string> files;
};

// Reads the arguments after the program's name. False for a usage error:
// message is then the line to print on standard error (with its end), and
// the exit status is 2. A criterion that does not read is such an error,
// told in the filter dialog's own words.
bool ReportParseOptions(const std::vector<std::string> &args, Creport_options &options, std::string &message);

// The filter's problems as the usage error tells them, one line per field
// ("--from: Not a time. ..."); empty when there is none. Without
// withFirstDay, a time of day alone that waits for the first call's day is
// no problem yet.
std::string ReportFilterProblems(const Ccdr_filter &filter, bool withFirstDay);

// What --help prints: the program's overview, or one command's.
std::string ReportHelpText(EreportCommand command);
// What --version prints.
std::string ReportVersionText();
// The command's name as typed.
const char *ReportCommandName(EreportCommand command);

// The environment variable that limits the memory of stats' counts per
// number, and its reading: whole bytes, or K, M or G of them (1024,
// 1024 * 1024, ...), above 0; false (bytes untouched) for anything else.
const char kReportNumberMemoryVariable[] = "TALLIX_REPORT_NUMBER_MEMORY";
bool ReportReadMemory(const std::string &text, size_t &bytes);

// A group of --by: hour, day, line, direction, service, caller:N or
// called:N; false (by untouched) for anything else.
bool ReportReadGroupBy(const std::string &text, Ccdr_group_by &by);
