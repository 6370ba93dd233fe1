/*
 * Makes the calls held by a ClickHouse server an import source, whose records go to the caller's
 * hooks and report. The source's read runs readServer, which locates the table, turns the filter
 * into a condition, counts the matches and then streams them oldest first. That order matters:
 * locate settles the table name the later queries use, and the count is the total that progress is
 * told against.
 */
#include "tallix/core/clickhouse_import.h"

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_time_bound.h"
#include "tallix/core/clickhouse_records.h"

// Only the setup bounds enter the name, as typed: a setupFrom of "2024-03-01" without a setupTo
// gives "from 2024-03-01" after the target.
std::string ClickhouseSourceName(const Cclickhouse_target &target, const Ccdr_filter &filter)
{
    const std::string &from = filter.setupFrom, &to = filter.setupTo;
    const std::string period = from.empty() && to.empty() ? "all calls"
                               : to.empty()               ? "from " + from
                               : from.empty()             ? "to " + to
                                                          : from + " to " + to;
    return target.display() + ", " + period;
}

namespace {

ECdrFileRead readServer(Cclickhouse_client &client, const Cclickhouse_connect &connect, const std::string &database,
                        uint64_t pieceRows, Ccdr_filter filter,
                        const Ccdr_read_hooks &hooks, Ccdr_read_report &report, std::string &why)
{
    Cclickhouse_records records(client, database, connect);
    // With 0 the records keep their own piece size, 1048576 rows.
    if (pieceRows > 0)
        records.setPieceRows(pieceRows);
    uint64_t total = 0, given = 0;
    // A stop asked for while the server is still at work fails the request:
    // that is a stop, not a failure.
    const auto failed = [&]() {
        // Asks the progress hook once more, since a failed request alone does not tell a stop from
        // an error; without a hook it is an error.
        return hooks.onProgress && !hooks.onProgress(given, total) ? CDR_READ_DONE : CDR_READ_NOT_OPENED;
    };
    if (!records.locate(why))
        return failed();
    // Must come before the condition is built from the filter. The filter is this call's own copy,
    // so the day found does not carry over to a later read.
    if (CdrFilterNeedsFirstDay(filter)) {
        int64_t first = 0;
        bool found = false;
        if (!records.firstSetup(first, found, why))
            return failed();
        if (found)
            filter.firstDay = CdrLocalDay(first);
    }
    std::string condition;
    if (!ClickhouseFilterCondition(filter, condition, why))
        return CDR_READ_NOT_OPENED;
    if (!records.count(condition, total, why))
        return failed();
    bool stopped = false;
    const bool read = records.read(
        condition, kClickhouseAllColumns, Cclickhouse_records::OLDEST_FIRST,
        [&](const Ccdr_record &record) {
            ++given;
            // Numbered in the order read, as records of one file.
            report.binaryRecord(record, CdrBinaryRecordLength(record.version));
            if (hooks.onRecord)
                hooks.onRecord(record);
        },
        [&](uint64_t) { return !hooks.onProgress || hooks.onProgress(given, total); }, stopped, why);
    return read || stopped ? CDR_READ_DONE : failed();
}

} // namespace

Ccdr_import_source ClickhouseImportSource(std::shared_ptr<Cclickhouse_client> client, Cclickhouse_connect connect,
                                          const std::string &database, const Ccdr_filter &filter,
                                          const std::string &name, uint64_t pieceRows)
{
    Ccdr_import_source source;
    source.name = name;
    // Everything is captured by value, so the source can outlive this call and shares ownership of
    // the client.
    source.read = [client, connect, database, filter, pieceRows](const Ccdr_read_hooks &hooks, Ccdr_read_report &report,
                                                      std::string &why) {
        return readServer(*client, connect, database, pieceRows, filter, hooks, report, why);
    };
    return source;
}
