#include "report_commands.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "newest_first.h"
#include "report_input.h"
#include "report_options.h"
#include "report_output.h"
#include "report_progress.h"
#include "report_server.h"
#include "report_ship.h"
#include "report_stats_output.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_filter_matcher.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/clickhouse_records.h"
#include "tallix/core/result_csv.h"
#include "tallix/core/status_text.h"
#include "tallix/core/tsv_text.h"

namespace {

void say(FILE *err, const std::string &text)
{
    std::fputs(text.c_str(), err);
}

void sayError(FILE *err, const std::string &what)
{
    say(err, "tallix-report: " + what + "\n");
}

// The progress of CdrImportFiles on the program's progress line.
class Cimport_progress : public Ccdr_import_progress {
public:
    explicit Cimport_progress(Creport_progress &line) : m_line(line) {}
    void reading(const std::string &name) override { m_line.file(name); }
    bool reach(int64_t done, int64_t total) override
    {
        m_line.reach(static_cast<uint64_t>(done < 0 ? 0 : done), static_cast<uint64_t>(total < 0 ? 0 : total),
                     m_records);
        return true;
    }
    void indexing() override { m_line.file("indexing"); }
    int64_t m_records = 0;

private:
    Creport_progress &m_line;
};

// Loads every file into the store as File / Open does; false (and the
// line on err) when one could not be read after all.
bool load(const Creport_options &options, Ccdr_store &store, Creport_progress &line, FILE *err)
{
    Cimport_progress progress(line);
    const Ccdr_import_result result = CdrImportFiles(
        store, Creport_input(options.files).sources(), true,
        [&progress](const Ccdr_record &, const Ccdr_texts &) { ++progress.m_records; }, &progress);
    line.end();
    for (size_t i = 0; i < result.files.size(); ++i) {
        if (result.files[i].outcome.result != Ccdr_file_outcome::READ) {
            std::string why = "cannot be read";
            Creport_input::readable(options.files[i], why);
            sayError(err, Creport_input::nameOf(options.files[i]) + ": " + why);
            return false;
        }
    }
    return true;
}

// The server of --server with its table found.
struct Cserver {
    std::unique_ptr<Cclickhouse_client> client;
    std::unique_ptr<Cclickhouse_records> records;
    std::string name; // the URL as told, without a password
};

// False with the line said on err.
bool reach(const Creport_options &options, Cserver &server, FILE *err)
{
    Cclickhouse_target target;
    std::string why;
    if (!ReportServerTarget("--server", options.server, options.passwordFile, target, why) ||
        !(server.client = ReportServerClient(target, nullptr, why))) {
        sayError(err, why);
        return false;
    }
    server.name = target.display();
    server.records.reset(new Cclickhouse_records(*server.client, target.database,
                                                 [target](std::function<bool()> abandon) {
                                                     std::string ignored;
                                                     return ReportServerClient(target, std::move(abandon), ignored);
                                                 }));
    if (!server.records->locate(why)) {
        sayError(err, server.name + ": " + why);
        return false;
    }
    return true;
}

// The filter's condition on the server; false with the line said on err.
bool serverCondition(const Creport_options &options, const Cserver &server, std::string &condition, FILE *err)
{
    std::string why;
    if (ClickhouseFilterCondition(options.filter, condition, why))
        return true;
    sayError(err, server.name + ": " + why);
    return false;
}

void writeStats(const Creport_options &options, Creport_output &output, const Ccdr_stats &stats)
{
    switch (options.format) {
    case REPORT_FORMAT_JSON: output.write(ReportStatsJson(stats)); break;
    case REPORT_FORMAT_CSV: output.write(CdrStatsCsv(CdrStatsTables(stats))); break;
    default: output.write(ReportStatsText(stats)); break;
    }
}

int runServerStats(const Creport_options &options, Cserver &server, Creport_output &output, Creport_progress &line,
                   FILE *err)
{
    std::string condition, why;
    if (!serverCondition(options, server, condition, err))
        return REPORT_EXIT_UNREADABLE;
    line.file(server.name);
    Ccdr_stats stats;
    bool stopped = false;
    if (!ClickhouseStats(
            *server.records, condition, options.groupBy,
            [&line](uint64_t records) {
                line.reach(0, 0, static_cast<int64_t>(records));
                return true;
            },
            stats, stopped, why)) {
        line.end();
        sayError(err, server.name + ": " + why);
        return REPORT_EXIT_UNREADABLE;
    }
    line.end();
    writeStats(options, output, stats);
    return REPORT_EXIT_DONE;
}

int runStats(const Creport_options &options, Creport_output &output, Creport_progress &line, FILE *err,
             Cserver &server)
{
    if (server.records)
        return runServerStats(options, server, output, line, err);
    Ccdr_filter_matcher matcher;
    matcher.compile(options.filter);
    Ccdr_stats_builder builder(options.groupBy);
    if (const char *memory = std::getenv(kReportNumberMemoryVariable)) {
        size_t bytes = 0;
        if (!ReportReadMemory(memory, bytes)) {
            sayError(err, std::string(kReportNumberMemoryVariable) + " is no amount of memory: \"" + memory +
                              "\" (bytes, or a number with K, M or G)");
            return REPORT_EXIT_USAGE;
        }
        builder.limitNumberMemory(bytes);
    }
    // Room taken only as records come: over a month, growing the tables
    // by copying and rehashing them took some 7 % of the time.
    builder.reserve(Creport_input(options.files).recordsAtMost());
    std::string message;
    if (!Creport_input(options.files).read(
            [&](const Ccdr_record &record) {
                if (matcher.matches(record))
                    builder.add(record);
            },
            line, nullptr, message)) {
        say(err, message);
        return REPORT_EXIT_UNREADABLE;
    }
    line.end();
    const Ccdr_stats stats = builder.finish();
    if (!builder.error().empty()) {
        sayError(err, "the top numbers could not be counted: " + builder.error());
        return REPORT_EXIT_UNREADABLE;
    }
    writeStats(options, output, stats);
    return REPORT_EXIT_DONE;
}

// One record as the command prints it.
class Ccall_printer {
public:
    Ccall_printer(Creport_output &output, bool tsv) : m_output(output), m_tsv(tsv) {}

    bool header()
    {
        if (!m_tsv)
            return m_output.write(kCdrCsvHeader, kCdrCsvHeaderLength);
        std::vector<std::string> labels;
        for (int pos = 0; pos < CDR_COLUMNS; ++pos)
            labels.push_back(kCdrColumns[CdrColumnAtTablePos(pos)].label);
        std::string text;
        CdrAppendTsvLine(text, labels);
        return m_output.write(text);
    }

    bool record(const Ccdr_record &record)
    {
        if (!m_tsv) {
            // The line has a fee field, which Save as writes as 0: the
            // fees lost are told once the file is whole.
            if (record.fee != 0)
                ++m_withFee;
            // As Save as writes it from a store holding the record.
            const Ccdr_record stored = CdrStoredRecord(record);
            return !CdrFormatCsvLine(&stored, m_line) ||
                   m_output.write(m_line.c_str(), static_cast<size_t>(m_line.getStrLen()));
        }
        Ccdr_texts texts;
        texts.make(record);
        m_fields.resize(CDR_COLUMNS);
        for (int pos = 0; pos < CDR_COLUMNS; ++pos)
            m_fields[static_cast<size_t>(pos)] = texts.cell[CdrColumnAtTablePos(pos)];
        m_text.clear();
        CdrAppendTsvLine(m_text, m_fields);
        return m_output.write(m_text);
    }

    // Records printed whose file gave a fee other than 0; the text has no
    // fee column, so none of its records counts.
    int64_t withFee() const { return m_withFee; }

private:
    Creport_output &m_output;
    bool m_tsv;
    int64_t m_withFee = 0;
    Czub_tmp_str m_line;
    std::vector<std::string> m_fields;
    std::string m_text;
};

// notice: what to tell on err once the output is whole (the fees lost).
int runCalls(const Creport_options &options, Creport_output &output, Creport_progress &line, FILE *err,
             std::string &notice, Cserver &server)
{
    Ccall_printer printer(output, options.format == REPORT_FORMAT_TSV);
    if (server.records) {
        // The server gives them in the order asked for: nothing to put aside.
        std::string condition, why;
        if (!serverCondition(options, server, condition, err))
            return REPORT_EXIT_UNREADABLE;
        bool written = printer.header();
        bool stopped = false;
        line.file(server.name);
        const bool read = server.records->read(
            condition, kClickhouseAllColumns,
            options.oldestFirst ? Cclickhouse_records::OLDEST_FIRST : Cclickhouse_records::NEWEST_FIRST,
            [&](const Ccdr_record &record) { written = written && printer.record(record); },
            [&](uint64_t records) {
                line.reach(0, 0, static_cast<int64_t>(records));
                return written;
            },
            stopped, why);
        line.end();
        if (!read) {
            sayError(err, server.name + ": " + why);
            return REPORT_EXIT_UNREADABLE;
        }
        notice = CdrFeesLostText(printer.withFee(), options.output.empty() ? "standard output" : options.output);
        return REPORT_EXIT_DONE;
    }
    Ccdr_filter_matcher matcher;
    matcher.compile(options.filter);
    Cnewest_first newest;
    bool written = printer.header();
    bool kept = true;
    std::string message;
    if (!Creport_input(options.files).read(
            [&](const Ccdr_record &record) {
                if (!matcher.matches(record))
                    return;
                if (options.oldestFirst)
                    written = written && printer.record(record);
                else
                    kept = kept && newest.add(record);
            },
            line, nullptr, message)) {
        say(err, message);
        return REPORT_EXIT_UNREADABLE;
    }
    line.end();
    if (!kept || !newest.replay([&](const Ccdr_record &record) { return written = printer.record(record); })) {
        sayError(err, "the records could not be put aside in a temporary file");
        return REPORT_EXIT_UNREADABLE;
    }
    notice = CdrFeesLostText(printer.withFee(), options.output.empty() ? "standard output" : options.output);
    return REPORT_EXIT_DONE;
}

// Open then Save as, without the store in between: every record in file
// order as the store would give it back (CdrStoredRecord), so the same
// bytes in a fraction of the time and memory.
int runConvert(const Creport_options &options, Creport_output &output, Creport_progress &line, FILE *err,
               std::string &notice)
{
    Creport_options all;
    all.files = options.files;
    all.output = options.output;
    all.oldestFirst = true;
    Cserver none;
    return runCalls(all, output, line, err, notice, none);
}

int runCheck(const Creport_options &options, Creport_output &output, Creport_progress &line, FILE *err)
{
    bool clean = true;
    bool unreadable = false;
    for (const std::string &path : options.files) {
        std::string message;
        const bool read = Creport_input({path}).read(
            [](const Ccdr_record &) {}, line,
            [&](const Ccdr_read_report &report) {
                line.end();
                Ccdr_read_report named = report;
                named.setName(Creport_input::nameOf(path));
                output.write(named.text());
                clean = clean && named.isClean();
            },
            message);
        if (!read) {
            line.end();
            say(err, message);
            unreadable = true;
        }
    }
    return unreadable ? REPORT_EXIT_UNREADABLE : clean ? REPORT_EXIT_DONE : REPORT_EXIT_FINDINGS;
}

int runSql(const Creport_options &options, Creport_output &output, Creport_progress &line, FILE *err)
{
    Ccdr_store store;
    if (!load(options, store, line, err))
        return REPORT_EXIT_UNREADABLE;
    std::string reason;
    const bool ran = options.output.empty()
                         ? WriteResultCsv(store.database(), options.statement.c_str(), output.stream(), reason)
                         : SaveResultCsv(store.database(), options.statement.c_str(), options.output.c_str(),
                                         nullptr, nullptr, reason);
    if (!ran) {
        sayError(err, reason);
        return REPORT_EXIT_USAGE;
    }
    return REPORT_EXIT_DONE;
}

int takeFirstDay(Ccdr_filter &filter, bool found, int64_t first, FILE *err);

// A bound that is a time of day alone, the other naming no day, falls on
// the day of the first call, as the viewer takes it from its store: one
// pass over the files finds it before the command reads them. Standard
// input cannot be read twice. A usage error, or an unreadable file, stops
// the run with its exit status; 0 goes on.
int findFirstDay(Ccdr_filter &filter, const std::vector<std::string> &files, Cserver &server, Creport_progress &line,
                 FILE *err)
{
    if (!CdrFilterNeedsFirstDay(filter))
        return 0;
    bool found = false;
    int64_t first = 0;
    if (server.records) {
        std::string why;
        if (!server.records->firstSetup(first, found, why)) {
            sayError(err, server.name + ": " + why);
            return REPORT_EXIT_UNREADABLE;
        }
        return takeFirstDay(filter, found, first, err);
    }
    for (const std::string &file : files) {
        if (file == "-") {
            sayError(err, "a time of day alone (HH:MM) takes the day of the first call, and standard input can be "
                          "read only once: give the day in --from or --to");
            return REPORT_EXIT_USAGE;
        }
    }
    std::string message;
    if (!Creport_input(files).read(
            [&](const Ccdr_record &record) {
                if ((record.flags & CDRF_SETUP_TIME) && (!found || record.setup_time < first)) {
                    first = record.setup_time;
                    found = true;
                }
            },
            line, nullptr, message)) {
        say(err, message);
        return REPORT_EXIT_UNREADABLE;
    }
    line.end();
    return takeFirstDay(filter, found, first, err);
}

int takeFirstDay(Ccdr_filter &filter, bool found, int64_t first, FILE *err)
{
    // Without a call that has a setup time no bound lets one through: the
    // filter then stays without a day and lets nothing through.
    if (!found)
        return 0;
    filter.firstDay = CdrLocalDay(first);
    const std::string problems = ReportFilterProblems(filter, true);
    if (!problems.empty()) {
        sayError(err, problems);
        return REPORT_EXIT_USAGE;
    }
    return 0;
}

} // namespace

int ReportRun(const Creport_options &given, FILE *out, FILE *err)
{
    Creport_options options = given;
    if (options.hasZone) {
        // Every local time of the run (date bounds, hours, texts) follows TZ.
        setenv("TZ", options.zone.c_str(), 1);
        tzset();
    }
    // Every file is looked at before any output is made: a file that
    // cannot be read leaves the file of -o as it was.
    std::string message;
    if (options.command != REPORT_CHECK && !Creport_input(options.files).check(message)) {
        say(err, message);
        return REPORT_EXIT_UNREADABLE;
    }

    if (options.command == REPORT_SHIP)
        return ReportShip(options, out, err);
    Creport_progress line(err, ReportProgressWanted());
    Cserver server;
    if (!options.server.empty() && !reach(options, server, err))
        return REPORT_EXIT_UNREADABLE;
    if (options.command == REPORT_STATS || options.command == REPORT_CALLS) {
        const int status = findFirstDay(options.filter, options.files, server, line, err);
        if (status != 0)
            return status;
    }
    // sql writes to a file through SaveResultCsv's own safe file.
    Creport_output output(options.command == REPORT_SQL ? std::string() : options.output, out);
    std::string why;
    if (!output.open(why)) {
        sayError(err, why);
        return REPORT_EXIT_UNREADABLE;
    }
    int status = REPORT_EXIT_DONE;
    std::string notice;
    switch (options.command) {
    case REPORT_STATS: status = runStats(options, output, line, err, server); break;
    case REPORT_CALLS: status = runCalls(options, output, line, err, notice, server); break;
    case REPORT_CONVERT: status = runConvert(options, output, line, err, notice); break;
    case REPORT_CHECK: status = runCheck(options, output, line, err); break;
    case REPORT_SQL: status = runSql(options, output, line, err); break;
    case REPORT_SHIP:
    case REPORT_NONE: return REPORT_EXIT_USAGE;
    }
    line.end();
    if (status == REPORT_EXIT_UNREADABLE)
        return status; // the file of -o is discarded with output
    if (!output.finish(why)) {
        sayError(err, why);
        return REPORT_EXIT_UNREADABLE;
    }
    // Told in the viewer's words, as Save as tells it; the output stays
    // what Save as writes, so the exit status does not change.
    if (!notice.empty())
        sayError(err, notice);
    return status;
}
