// Times tallix-report on generated CDR files against the sqlite3 shell
// importing the same day and running one "ASR and ACD per hour" select.
//
//   bench_report [--runs N] [--records N] [--days N] [--profile business|flat]
//                [--workdir DIR]
//
// A day is N records (default 1 000 000) of a cdrgen profile (default
// business, the generator's own: numbers called again and again, as on a
// real server; flat: nearly every long number new, the worst case for the
// top numbers' memory), binary records of versions 0 to 5 mixed; the month
// is --days such days (default 30; 0 leaves the month's rows out), one
// seed per day, binary and gzipped, in a folder of the profile's name.
// Every figure is the median wall time of the runs, each in a fresh
// process, with its peak resident memory.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_child.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif
#ifndef TALLIX_REPORT
#error "TALLIX_REPORT must name the tallix-report program"
#endif

namespace {

struct Cfigure {
    bool ok = true;
    double seconds = 0;
    long peakKiB = 0;
};

bool exists(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

// The day `day` (from 0) of March 2026 with its own seed, kept for the next
// run when the work directory is.
bool generate(const std::string &format, long count, int day, const std::string &profile, const std::string &out)
{
    if (exists(out))
        return true;
    char start[32];
    std::snprintf(start, sizeof start, "2026-03-%02d", day + 1);
    std::string text;
    double seconds = 0;
    long rss = 0;
    const std::vector<std::string> argv = {CDRGEN,   "--format", format, "--count", std::to_string(count), "--seed",
                                           std::to_string(day + 1), "--versions", "0,1,2,3,4,5",
                                           "--random-versions", "--profile", profile, "--start", start, "--out", out};
    return runChild(argv, "", "/dev/stderr", text, seconds, rss) == 0;
}

bool gzipped(const std::string &from, const std::string &to)
{
    if (exists(to))
        return true;
    std::string text;
    double seconds = 0;
    long rss = 0;
    return runChild({"sh", "-c", "gzip -c \"$0\" > \"$1.part\" && mv \"$1.part\" \"$1\"", from, to}, "",
                    "/dev/stderr", text, seconds, rss) == 0;
}

// The viewer's table with its indexes, then the day's CSV imported and the
// figures of every hour.
bool writeReferenceScript(const std::string &path, const std::string &csv)
{
    Ccdr_store store;
    Cdb_query q(store.database());
    if (q.prepare("select sql from sqlite_master where tbl_name = 'tbl_cdr' and sql is not null "
                  "order by type = 'index', rowid") != ERR_OK)
        return false;
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(".mode csv\n", f);
    while (q.step() == ERR_ROW)
        std::fprintf(f, "%s;\n", q.getRow(0));
    std::fprintf(f, ".import --skip 1 %s tbl_cdr\n", csv.c_str());
    std::fputs("select substr(setup_time, 1, 13) as hour, count(*) as calls,\n"
               "  round(100.0 * sum(duration > 0) / count(*), 1) as asr,\n"
               "  sum(case when duration > 0 then duration end) / nullif(sum(duration > 0), 0) as acd\n"
               "from tbl_cdr group by hour order by hour;\n",
               f);
    return std::fclose(f) == 0;
}

Cfigure measure(const std::vector<std::string> &argv, int runs, const std::string &log)
{
    std::vector<double> times;
    Cfigure figure;
    for (int r = 0; r < runs; ++r) {
        std::string out;
        double seconds = 0;
        long rss = 0;
        if (runChild(argv, "", log, out, seconds, rss) != 0 || (out.empty() && argv[1] != "convert")) {
            std::fprintf(stderr, "bench: %s %s failed (see %s)\n", argv[0].c_str(), argv[1].c_str(), log.c_str());
            figure.ok = false;
            return figure;
        }
        times.push_back(seconds);
        figure.peakKiB = std::max(figure.peakKiB, rss);
    }
    figure.seconds = median(times);
    return figure;
}

void row(const char *work, const Cfigure &f, const std::string &ratio, const char *target)
{
    if (!f.ok) {
        std::printf("| %s | failed | | | %s |\n", work, target);
        return;
    }
    std::printf("| %s | %.2f | %ld | %s | %s |\n", work, f.seconds, (f.peakKiB + 512) / 1024, ratio.c_str(), target);
    std::fflush(stdout);
}

std::string ratio(double a, double b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

// A caller number of the first day, for the search over the month.
std::string someCaller(const std::string &path)
{
    std::string caller;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&caller](const Ccdr_record &r) {
        if (caller.empty())
            caller = r.caller_number;
    };
    hooks.onProgress = [&caller](uint64_t, uint64_t) { return caller.empty(); };
    Ccdr_read_report report;
    CdrReadFile(path.c_str(), hooks, report);
    return caller;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 0);
    int runs = 3;
    long records = 1000000;
    int days = 30;
    std::string workdir, profile = "business";
    for (int i = 1; i < argc; ++i) {
        if (benchOption(argc, argv, i, runs, records, workdir))
            continue;
        if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc) {
            days = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "business") == 0 || std::strcmp(argv[i + 1], "flat") == 0)) {
            profile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_report [--runs N] [--records N] [--days N] "
                                 "[--profile business|flat] [--workdir DIR]\n");
            return 2;
        }
    }
    if (workdir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        workdir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_report";
    }
    for (const std::string &folder : {workdir, workdir + "/" + profile}) {
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror(folder.c_str());
            return 1;
        }
    }
    const std::string files = workdir + "/" + profile;
    const std::string n = std::to_string(records);
    const std::string day = files + "/day-" + n + ".cdr", dayCsv = files + "/day-" + n + ".csv";
    const std::string script = files + "/reference.sql", log = workdir + "/children.log";
    std::printf("bench_report: %d runs each, %ld records a day of the %s profile, %d days, TZ=%s, files in %s\n",
                runs, records, profile.c_str(), days, std::getenv("TZ"), files.c_str());
    std::printf("load average at start: %s\n\n", loadAverage().c_str());
    if (!generate("bin", records, 0, profile, day) || !generate("csv", records, 0, profile, dayCsv) ||
        !writeReferenceScript(script, dayCsv)) {
        std::fprintf(stderr, "bench: the day's files could not be made\n");
        return 1;
    }

    std::printf("| Work | median s | peak MB | × | target |\n|---|---|---|---|---|\n");
    const Cfigure reference = measure({"sqlite3", "-batch", ":memory:", ".read " + script}, runs, log);
    row(("sqlite3 shell: import " + n + " rows, ASR and ACD per hour (reference)").c_str(), reference, "1.00", "");
    const Cfigure stats = measure({TALLIX_REPORT, "stats", day}, runs, log);
    row(("`stats`, " + n + "-record binary day").c_str(), stats, ratio(stats.seconds, reference.seconds),
        "≤ 1.0 s; ≤ 0.1 ×");
    const Cfigure convert = measure({TALLIX_REPORT, "convert", day, "-o", workdir + "/converted.csv"}, runs, log);
    row(("`convert`, " + n + " records").c_str(), convert, "", "≤ 2 s");
    if (days == 0) {
        std::printf("\nload average at end: %s\n", loadAverage().c_str());
        return 0;
    }

    std::vector<std::string> month, monthGz;
    for (int d = 0; d < days; ++d) {
        char name[48];
        std::snprintf(name, sizeof name, "/2026-03-%02d.cdr", d + 1);
        month.push_back(files + name);
        monthGz.push_back(files + name + ".gz");
        if (!generate("bin", records, d, profile, month.back()) || !gzipped(month.back(), monthGz.back())) {
            std::fprintf(stderr, "bench: the month's files could not be made\n");
            return 1;
        }
    }
    std::vector<std::string> args = {TALLIX_REPORT, "stats"};
    args.insert(args.end(), month.begin(), month.end());
    const Cfigure monthStats = measure(args, runs, log);
    row(("`stats` over the month: " + std::to_string(days) + " files × " + n).c_str(), monthStats, "",
        "≤ 30 s; ≤ 1.5 GB");
    args = {TALLIX_REPORT, "calls", "--caller", someCaller(month[0])};
    args.insert(args.end(), month.begin(), month.end());
    row("`calls --caller N` over the month", measure(args, runs, log), "", "≤ 20 s");
    args = {TALLIX_REPORT, "stats"};
    args.insert(args.end(), monthGz.begin(), monthGz.end());
    const Cfigure gz = measure(args, runs, log);
    row("`stats` over the month gzipped", gz, ratio(gz.seconds, monthStats.seconds) + " of uncompressed",
        "≤ 2 ×");
    std::printf("\nload average at end: %s\n", loadAverage().c_str());
    return 0;
}
