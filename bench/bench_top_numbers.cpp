// Times tallix-report stats over a month of flat days, the worst case for
// the exact top numbers (nearly every number new: some 60 million distinct
// callers and called numbers), the numbers counted in memory alone (the
// reference: a limit so high they never go to files) and within the
// default limit.
//
//   bench_top_numbers [--runs N] [--records N] [--days N] [--workdir DIR] [--keep]
//
// The month is --days days (default 30) of --records records (default
// 1 000 000), one seed per day from 1, binary, made by cdrgen in DIR/flat
// (default /tmp/bench_top_numbers), some 300 MB a day; removed at the end
// unless --keep. Every figure is the median wall time of --runs fresh
// processes (default 1) and their peak resident memory; the two outputs
// are compared byte for byte.

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_child.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif
#ifndef TALLIX_REPORT
#error "TALLIX_REPORT must name the tallix-report program"
#endif

namespace {

bool exists(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

bool generate(long count, int day, const std::string &out)
{
    if (exists(out))
        return true;
    char start[32];
    std::snprintf(start, sizeof start, "2026-03-%02d", day);
    std::string text;
    double seconds = 0;
    long rss = 0;
    const std::string part = out + ".part";
    const std::vector<std::string> argv = {CDRGEN,   "--format", "bin", "--count", std::to_string(count), "--seed",
                                           std::to_string(day), "--versions", "0,1,2,3,4,5", "--random-versions",
                                           "--profile", "flat", "--start", start, "--out", part};
    return runChild(argv, "", "/dev/stderr", text, seconds, rss) == 0 && std::rename(part.c_str(), out.c_str()) == 0;
}

struct Cfigure {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
    std::string out;
};

// tallix-report stats --json over the files with the numbers' memory limit
// given (empty: the program's own).
Cfigure measure(const std::vector<std::string> &files, const std::string &limit, int runs, const std::string &log)
{
    std::vector<std::string> argv = {"env"};
    if (!limit.empty())
        argv.push_back("TALLIX_REPORT_NUMBER_MEMORY=" + limit);
    argv.insert(argv.end(), {TALLIX_REPORT, "stats", "--json"});
    argv.insert(argv.end(), files.begin(), files.end());
    Cfigure figure;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        double seconds = 0;
        long rss = 0;
        if (runChild(argv, "", log, figure.out, seconds, rss) != 0 || figure.out.empty()) {
            std::fprintf(stderr, "bench: tallix-report stats failed (see %s)\n", log.c_str());
            return figure;
        }
        times.push_back(seconds);
        figure.peakKiB = std::max(figure.peakKiB, rss);
    }
    figure.ok = true;
    figure.seconds = median(times);
    return figure;
}

void row(const char *work, const Cfigure &f, const char *target)
{
    if (!f.ok)
        std::printf("| %s | failed | | %s |\n", work, target);
    else
        std::printf("| %s | %.2f | %ld | %s |\n", work, f.seconds, (f.peakKiB + 512) / 1024, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 0);
    int runs = 1;
    long records = 1000000;
    int days = 30;
    bool keep = false;
    std::string workdir = "/tmp/bench_top_numbers";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            records = std::max(1L, std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc) {
            days = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
            workdir = argv[++i];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: bench_top_numbers [--runs N] [--records N] [--days N] [--workdir DIR] "
                                 "[--keep]\n");
            return 2;
        }
    }
    const std::string folder = workdir + "/flat";
    for (const std::string &f : {workdir, folder}) {
        if (mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "bench: cannot make %s\n", f.c_str());
            return 1;
        }
    }
    std::printf("bench_top_numbers: %d runs each, %d flat days of %ld records, TZ=%s, files in %s\n", runs, days,
                records, std::getenv("TZ"), folder.c_str());
    std::fflush(stdout);
    std::vector<std::string> files;
    for (int d = 1; d <= days; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "/2026-03-%02d.cdr", d);
        files.push_back(folder + name);
        if (!generate(records, d, files.back())) {
            std::fprintf(stderr, "bench: cdrgen failed for %s\n", files.back().c_str());
            return 1;
        }
    }

    const std::string log = workdir + "/bench.log";
    std::printf("| tallix-report stats --json over the month | s | peak MB | target |\n|---|---|---|---|\n");
    const Cfigure inMemory = measure(files, "1024G", runs, log);
    row("numbers in memory alone (reference)", inMemory, "");
    const Cfigure limited = measure(files, "", runs, log);
    row("numbers within the default limit, on in temporary files", limited, "<= 30 s; <= 1.5 GB");
    if (inMemory.ok && limited.ok) {
        std::printf("outputs alike: %s; time %.2f x the reference, peak %.2f x\n",
                    inMemory.out == limited.out ? "yes" : "NO", limited.seconds / inMemory.seconds,
                    static_cast<double>(limited.peakKiB) / static_cast<double>(inMemory.peakKiB));
    }
    if (!keep) {
        for (const std::string &f : files)
            std::remove(f.c_str());
        std::remove(log.c_str());
        rmdir(folder.c_str());
        rmdir(workdir.c_str());
    }
    return inMemory.ok && limited.ok ? 0 : 1;
}
