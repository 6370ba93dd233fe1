// Times the reading side of ClickHouse on two shards of their own (Debian's
// clickhouse-server on 127.0.0.1, data in a scratch folder), each against
// its reference in the same run:
//   - tallix-report stats --server over the days against stats over the
//     days' files, plain and --by called:4, their outputs compared;
//   - Open from server of one day (the viewer's loader into a store)
//     against opening the day's file;
//   - ship --follow's latency from a record appended to the file to the
//     record on the server, at a steady rate.
// Prints the figures; asserts nothing.
//
//   bench_server_stats [--days D] [--per-day N] [--rate R] [--follow-seconds S]
//                      (defaults 30, 1 000 000, 2 000, 20)

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "cdr_gen.h"
#include "cdr_write.h"
#include "clickhouse_servers.h"
#include "scratch_dir.h"
#include "spawn_child.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/clickhouse_http.h"
#include "tallix/core/clickhouse_import.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif
#ifndef TALLIX_REPORT
#error "TALLIX_REPORT must name the tallix-report program"
#endif
#ifndef TALLIX_SOURCE_DIR
#error "TALLIX_SOURCE_DIR must name the source tree"
#endif

namespace {

const int64_t kFirstDay = 1772323200; // 2026-03-01 00:00:00 UTC

struct Cresult {
    double seconds = 0;
    std::string out;
    bool ok = false;
};

Cresult timed(const std::vector<std::string> &argv, const ScratchDir &dir)
{
    Cresult r;
    long kib = 0;
    const int status = runChild(argv, "", dir.file("child.err"), r.out, r.seconds, kib);
    r.ok = status == 0;
    if (!r.ok)
        std::fprintf(stderr, "bench_server_stats: %s %s exited %d (see %s)\n", argv[0].c_str(),
                     argv.size() > 1 ? argv[1].c_str() : "", status, dir.file("child.err").c_str());
    return r;
}

std::string dayText(int day)
{
    char text[32];
    const time_t t = static_cast<time_t>(kFirstDay + int64_t(day) * 86400);
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&t));
    return text;
}

// The loader's time into a store of its own, the best of three.
double bestLoad(const std::vector<Ccdr_import_source> &sources, int64_t &records)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        Ccdr_store store;
        const double t0 = nowSeconds();
        records = CdrImportFiles(store, sources, true, nullptr).records;
        best = std::min(best, nowSeconds() - t0);
    }
    return best;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

// Appends records to path at rate a second for seconds while ship
// --follow sends them to url; each record's latency is from its append to
// the first look at the server that finds it there.
bool followLatency(Cclickhouse_server &server, const std::string &url, const ScratchDir &dir, int rate, int seconds,
                   std::vector<double> &latencies)
{
    const std::string path = dir.file("followed.cdr");
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const pid_t ship = SpawnChild({TALLIX_REPORT, "ship", "--to", url, "--cluster", "pair", "--follow", path},
                                  "/dev/null", dir.file("follow.out"), dir.file("follow.err"));
    if (ship <= 0)
        return false;
    Ccdr_gen_options options;
    options.profile = CDRGEN_PROFILE_FLAT;
    options.count = static_cast<uint32_t>(rate * seconds);
    options.start = static_cast<uint32_t>(kFirstDay + 40 * 86400);
    const uint32_t total = options.count;
    std::vector<double> written(total, 0);
    const double t0 = nowSeconds();
    uint32_t next = 0;
    uint32_t seen = 0;
    double lastLook = 0;
    const std::string count = "SELECT count() FROM tallix.cdr_cluster WHERE source_name = " +
                              std::string("'") + path + "'";
    while (seen < total && nowSeconds() - t0 < seconds + 30) {
        const double now = nowSeconds();
        const uint32_t due = std::min<uint32_t>(total, static_cast<uint32_t>((now - t0) * rate));
        for (; next < due; ++next) {
            Ccdr_gen_record rec;
            cdrGenRecord(options, next, rec);
            unsigned char bin[CDRGEN_BIN_MAX_RECORD];
            std::fwrite(bin, 1, cdrEncodeBin(rec, false, bin), file);
            written[next] = now;
        }
        std::fflush(file);
        if (now - lastLook >= 0.02) {
            lastLook = now;
            const uint32_t there = static_cast<uint32_t>(std::strtoul(server.query(count).c_str(), nullptr, 10));
            const double found = nowSeconds();
            for (; seen < there && seen < next; ++seen)
                latencies.push_back(found - written[seen]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fclose(file);
    kill(ship, SIGTERM);
    WaitChild(ship);
    return seen == total;
}

} // namespace

int main(int argc, char **argv)
{
    int days = 30, rate = 2000, followSeconds = 20;
    long perDay = 1000000;
    // A run makes gigabytes and starts two servers: anything it does not
    // know, --help among them, gets the usage rather than a run.
    for (int i = 1; i < argc; i += 2) {
        const bool valued = i + 1 < argc;
        if (valued && std::strcmp(argv[i], "--days") == 0)
            days = std::max(1, std::atoi(argv[i + 1]));
        else if (valued && std::strcmp(argv[i], "--per-day") == 0)
            perDay = std::max(1000L, std::atol(argv[i + 1]));
        else if (valued && std::strcmp(argv[i], "--rate") == 0)
            rate = std::max(1, std::atoi(argv[i + 1]));
        else if (valued && std::strcmp(argv[i], "--follow-seconds") == 0)
            followSeconds = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: bench_server_stats [--days D] [--per-day N] [--rate R] "
                                 "[--follow-seconds S]\n");
            return 2;
        }
    }
    // The days are UTC days: a day's period is its file's.
    setenv("TZ", "UTC", 1);
    tzset();
    ScratchDir dir;
    std::vector<std::string> files;
    bool ok = true;
    for (int d = 0; d < days && ok; ++d) {
        files.push_back(dir.file("day" + std::to_string(d) + ".cdr"));
        ok = timed({CDRGEN, "--format", "bin", "--count", std::to_string(perDay), "--seed", std::to_string(100 + d),
                    "--start", std::to_string(kFirstDay + int64_t(d) * 86400), "--out", files.back()},
                   dir)
                 .ok;
    }

    Cclickhouse_server first, second;
    const std::string pair = "<pair>" + first.shard() + second.shard() + "</pair>";
    if (!ok || !first.start(pair) || !second.start(pair)) {
        std::fprintf(stderr, "bench_server_stats: no days, or clickhouse-server did not start\n");
        return 1;
    }
    const std::string client = "clickhouse-client --host 127.0.0.1 --port " + std::to_string(second.tcpPort) +
                               " --multiquery < " + TALLIX_SOURCE_DIR + "/dist/clickhouse/cdr.sql";
    if (std::system(client.c_str()) != 0)
        return 1;
    const std::string url = first.url("tallix");
    std::vector<std::string> shipArgs = {TALLIX_REPORT, "ship", "--to", url, "--cluster", "pair"};
    shipArgs.insert(shipArgs.end(), files.begin(), files.end());
    const Cresult ship = timed(shipArgs, dir);
    // The parts merged as a server that has had its data a while holds them.
    for (Cclickhouse_server *shard : {&first, &second})
        shard->query("OPTIMIZE TABLE tallix.cdr FINAL");

    std::printf("clickhouse-server %s", first.query("SELECT version()").c_str());
    const auto rows = [](Cclickhouse_server &shard) {
        const std::string n = shard.query("SELECT count() FROM tallix.cdr");
        return n.empty() ? n : n.substr(0, n.size() - 1);
    };
    std::printf("%d days of %ld records, two shards (%s + %s rows); ship --cluster of them all: %.1f s\n", days,
                perDay, rows(first).c_str(), rows(second).c_str(), ship.seconds);

    for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{{}, {"--by", "called:4"}}) {
        std::vector<std::string> overFiles = {TALLIX_REPORT, "stats"}, overServer = overFiles;
        overFiles.insert(overFiles.end(), extra.begin(), extra.end());
        overFiles.insert(overFiles.end(), files.begin(), files.end());
        overServer.insert(overServer.end(), extra.begin(), extra.end());
        overServer.insert(overServer.end(), {"--server", url});
        const Cresult fromFiles = timed(overFiles, dir);
        const Cresult fromServer = timed(overServer, dir);
        const std::string what = extra.empty() ? "stats" : "stats --by called:4";
        std::printf("%-22s over the files: %6.2f s   --server: %6.2f s   (%.2f x; the same output: %s)\n",
                    what.c_str(), fromFiles.seconds, fromServer.seconds,
                    fromFiles.seconds > 0 ? fromServer.seconds / fromFiles.seconds : 0,
                    fromFiles.ok && fromServer.ok && fromFiles.out == fromServer.out ? "yes" : "NO");
    }

    // One day from the middle, opened from its file and from the server.
    const int day = days / 2;
    Cclickhouse_target target;
    std::string why;
    ClickhouseParseUrl(url, target, why);
    Ccdr_filter period;
    period.setupFrom = period.setupTo = dayText(day);
    int64_t fromFile = 0, fromServer = 0;
    Ccdr_import_source dayFile;
    dayFile.path = files[static_cast<size_t>(day)];
    dayFile.name = "day";
    const double fileLoad = bestLoad({dayFile}, fromFile);
    const double serverLoad = bestLoad(
        {ClickhouseImportSource(
            ClickhouseHttpClient(target),
            [target](std::function<bool()> abandon) { return ClickhouseHttpClient(target, std::move(abandon)); },
            "tallix", period, ClickhouseSourceName(target, period))},
        fromServer);
    std::printf("Open of day %s: its file %.2f s (%lld calls), from server %.2f s (%lld calls): %.2f x\n",
                dayText(day).c_str(), fileLoad, static_cast<long long>(fromFile), serverLoad,
                static_cast<long long>(fromServer), fileLoad > 0 ? serverLoad / fileLoad : 0);

    std::vector<double> latencies;
    const bool followed = followLatency(first, url, dir, rate, followSeconds, latencies);
    std::printf("ship --follow at %d records/s for %d s: %zu records seen%s; latency median %.3f s, p99 %.3f s, "
                "most %.3f s\n",
                rate, followSeconds, latencies.size(), followed ? "" : " (NOT all)", percentile(latencies, 50),
                percentile(latencies, 99), percentile(latencies, 100));
    std::printf("load average: %s\n", loadAverage().c_str());
    return ship.ok ? 0 : 1;
}
