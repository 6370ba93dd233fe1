/*
 * Streams the rows of a read-only statement into a Csafe_file as CSV, committed only at the end.
 * SqlRunRows drives the work: its start callback adds the column names and its row callback one
 * line per row, both quoting through CsvAppendField into one shared buffer. That buffer goes to
 * the file in pieces, and a flag carries a failed write through to the final flush.
 */
#include "tallix/core/result_csv.h"

#include <cstdio>
#include <cstring>

#include "stowix2/db_query.h"
#include "tallix/core/safe_file.h"
#include "tallix/core/sql_runner.h"

namespace {

// Lines gather in memory and go to the file in pieces of about this size.
const size_t kWriteChunk = 1 << 16;

} // namespace

void CsvAppendField(const char *value, std::string &line)
{
    if (std::strpbrk(value, ",\"\r\n") == nullptr) {
        line += value;
        return;
    }
    line += '"';
    // A quote goes out twice, so a"b becomes "a""b"; commas and line breaks pass unchanged inside
    // the outer quotes.
    for (const char *c = value; *c; ++c) {
        if (*c == '"')
            line += '"';
        line += *c;
    }
    line += '"';
}

bool SaveResultCsv(Clocal_db *db, const char *statement, const char *path, const std::atomic<bool> *stop,
                   std::atomic<long long> *rowsWritten, std::string &reason)
{
    Csafe_file file;
    if (!file.open(path)) {
        reason = file.error();
        return false;
    }

    std::string pending;
    pending.reserve(kWriteChunk + 4096);
    bool written = true;
    // Right after each write, while errno still says why it failed.
    const auto flush = [&]() {
        // Once a write has failed, nothing more is written and later flushes return false too, so
        // a failure at the header line, whose result onStart drops, still counts.
        if (written && !pending.empty())
            written = std::fwrite(pending.data(), 1, pending.size(), file.stream()) == pending.size() &&
                      file.checkWrites();
        pending.clear();
        return written;
    };
    const auto writeLine = [&](Cdb_query &query, const char *(Cdb_query::*field)(unsigned)) {
        const unsigned columns = query.getColumnCnt();
        for (unsigned i = 0; i < columns; ++i) {
            if (i > 0)
                pending += ',';
            CsvAppendField((query.*field)(i), pending);
        }
        pending += "\r\n";
        // Below 65536 pending bytes this is true without touching the file.
        return pending.size() < kWriteChunk || flush();
    };

    Csql_run_options options;
    options.stop = stop;
    options.readOnlyOnly = true;
    options.onStart = [&](Cdb_query &query) { writeLine(query, &Cdb_query::getColumnName); };
    long long rows = 0;
    options.onRow = [&](Cdb_query &query) {
        const bool more = writeLine(query, &Cdb_query::getRow);
        if (rowsWritten)
            rowsWritten->store(++rows, std::memory_order_relaxed);
        return more;
    };
    const Csql_run_outcome outcome = SqlRunRows(db, statement, options);

    if (outcome.end == SQL_RUN_STOPPED) {
        reason = "stopped";
        return false;
    }
    if (outcome.end == SQL_RUN_FAILED) {
        reason = outcome.error;
        return false;
    }
    // The last partial piece has to go out before the commit, and a failed flush skips the commit.
    if (!flush() || !file.commit()) {
        reason = file.error();
        return false;
    }
    return true;
}
