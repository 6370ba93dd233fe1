// Times tallix-report ship of a generated day into a ClickHouse server of
// its own (Debian's clickhouse-server, on 127.0.0.1, data in a scratch
// folder) against clickhouse-client loading the same records as the CSV
// that tallix-report convert writes, in the same run. Prints the figures;
// asserts nothing.
//
//   bench_ship [--records N]     (default 1 000 000)

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_child.h"
#include "clickhouse_servers.h"
#include "scratch_dir.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/clickhouse_table.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif
#ifndef TALLIX_REPORT
#error "TALLIX_REPORT must name the tallix-report program"
#endif

namespace {

bool isTime(int column)
{
    return ClickhouseColumn(column).type.compare(0, 8, "DateTime") == 0;
}

double timed(const std::vector<std::string> &argv, const std::string &stdinPath, const ScratchDir &dir, bool &ok)
{
    std::string out;
    double seconds = 0;
    long kib = 0;
    const int status = runChild(argv, stdinPath, dir.file("child.err"), out, seconds, kib);
    if (status != 0) {
        std::fprintf(stderr, "bench_ship: %s exited %d\n", argv[0].c_str(), status);
        ok = false;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    long records = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atol(argv[i + 1]);
    }
    // The CSV's local times are UTC, as the table's are.
    setenv("TZ", "UTC", 1);
    ScratchDir dir;
    const std::string day = dir.file("day.cdr"), csv = dir.file("day.csv");
    bool ok = true;
    timed({CDRGEN, "--format", "bin", "--count", std::to_string(records), "--out", day}, "", dir, ok);
    const double convert = timed({TALLIX_REPORT, "convert", day, "-o", csv}, "", dir, ok);

    Cclickhouse_server server;
    if (!ok || !server.start()) {
        std::fprintf(stderr, "bench_ship: no day, or clickhouse-server did not start\n");
        return 1;
    }
    const std::string url = server.url("bench");
    const double ship = timed({TALLIX_REPORT, "ship", "--to", url, day}, "", dir, ok);
    const double again = timed({TALLIX_REPORT, "ship", "--to", url, day}, "", dir, ok);

    // The CSV into a table of its columns with the times as text (an empty
    // time is no DateTime to clickhouse-client), then into the table's
    // types as ship stores them.
    std::string staging, select;
    for (int pos = 0; pos < CDR_CSV_FIELDS; ++pos) {
        const int column = CdrCsvFieldColumn(pos) < CDR_COLUMNS ? CdrCsvFieldColumn(pos) : int(CHC_FEE);
        staging += std::string(pos ? ", " : "") + CdrCsvField(pos).name + " " +
                   (isTime(column) ? std::string("String") : ClickhouseColumn(column).type);
    }
    for (int c = 0; c < CH_COLUMNS; ++c) {
        const std::string name = ClickhouseColumn(c).name;
        std::string value = name;
        if (isTime(c))
            value = "toDateTime(if(" + name + " = '', '0000-00-00 00:00:00', " + name + "), 'UTC')";
        else if (c == CHC_SOURCE_ID)
            value = "0";
        else if (c == CHC_SOURCE_NAME)
            value = "'day.csv'";
        else if (c == CHC_RECORD_NO)
            value = "rowNumberInAllBlocks()";
        select += (c ? ", " : "") + value;
    }
    server.query("CREATE TABLE bench.csv_text (" + staging + ") ENGINE = Memory");
    server.query("CREATE TABLE bench.cdr_csv AS bench.cdr");
    const double load = timed({"clickhouse-client", "--host", "127.0.0.1", "--port", std::to_string(server.tcpPort),
                               "--query", "INSERT INTO bench.csv_text FORMAT CSVWithNames"},
                              csv, dir, ok);
    const double t0 = nowSeconds();
    server.query("INSERT INTO bench.cdr_csv SELECT " + select + " FROM bench.csv_text");
    const double typed = nowSeconds() - t0;
    if (!server.lastError.empty())
        std::fprintf(stderr, "bench_ship: %s\n", server.lastError.c_str());
    // A one-value result without its line end.
    const auto value = [&server](const std::string &statement) {
        std::string n = server.query(statement);
        return n.empty() ? n : n.substr(0, n.size() - 1);
    };
    const auto count = [&value](const char *table) { return value(std::string("SELECT count() FROM ") + table); };

    // The same records both ways: a digest of every record's columns. The
    // fee apart: convert writes what the store keeps, and it keeps no fee.
    std::string columns;
    for (int c = 0; c < CDR_COLUMNS; ++c)
        columns += std::string(c ? ", " : "") + ClickhouseColumn(c).name;
    const auto digest = [&](const char *table) {
        return server.query("SELECT sum(cityHash64(" + columns + ")) FROM " + std::string(table));
    };
    const bool same = !digest("bench.cdr").empty() && digest("bench.cdr") == digest("bench.cdr_csv");

    std::printf("records: %ld, clickhouse-server %s", records, server.query("SELECT version()").c_str());
    std::printf("tallix-report ship, binary day, RowBinary over HTTP:  %6.2f s  (rows: %s)\n", ship,
                count("bench.cdr").c_str());
    std::printf("tallix-report ship again, every record found stored: %6.2f s\n", again);
    std::printf("tallix-report convert to CSV:                        %6.2f s\n", convert);
    std::printf("clickhouse-client CSV load (times as text):          %6.2f s\n", load);
    std::printf("  then into the table's types:                       %6.2f s  (rows: %s)\n", typed,
                count("bench.cdr_csv").c_str());
    std::printf("  convert + load + types:                            %6.2f s\n", convert + load + typed);
    std::printf("the same records both ways: %s; fees summed: ship %s, CSV %s\n", same ? "yes" : "NO",
                value("SELECT sum(fee) FROM bench.cdr").c_str(), value("SELECT sum(fee) FROM bench.cdr_csv").c_str());
    return ok ? 0 : 1;
}
