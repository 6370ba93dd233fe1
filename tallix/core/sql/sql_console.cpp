#include "tallix/core/sql_console.h"

#include <cstdio>

#include "tallix/core/cdr_store.h"
#include "tallix/core/grouped_count.h"
#include "tallix/core/result_csv.h"

namespace {

std::string rowsText(long long rows)
{
    return CdrGroupedCount(rows) + (rows == 1 ? " row" : " rows");
}

} // namespace

Csql_console::Csql_console(Ccdr_store &store) : m_store(store) {}

Csql_run_outcome Csql_console::run(const std::string &statement, const Csql_shown_limits &limits,
                                   const std::atomic<bool> *stop,
                                   const std::function<void(std::vector<std::string> &&names)> &onColumns,
                                   const std::function<void(Csql_shown_row &&row)> &onRow)
{
    // A statement waits for the indexes being built behind; Stop ends that
    // wait as it would end the statement, and the indexes go on.
    if (!m_store.waitForIndexes(stop)) {
        Csql_run_outcome stopped;
        stopped.end = SQL_RUN_STOPPED;
        m_lastChanged = 0;
        return stopped;
    }
    const long long changesBefore = m_store.changeCount();
    const Csql_run_outcome outcome =
        SqlRunShownRows(m_store.database(), statement.c_str(), limits, stop, onColumns, onRow);
    m_lastChanged = m_store.changeCount() - changesBefore;
    noteForSaving(statement, outcome);
    return outcome;
}

void Csql_console::noteForSaving(const std::string &statement, const Csql_run_outcome &outcome)
{
    if (outcome.rows > 0) {
        // Only a whole result that a second run gives again: a statement
        // that changes the store is never run twice.
        m_result.valid = outcome.end == SQL_RUN_DONE && outcome.readOnly;
        m_result.statement = statement;
        m_result.rows = outcome.rows;
        m_result.changeCount = m_store.changeCount();
    } else if (outcome.compiled && !outcome.readOnly) {
        // It may have changed what the last result came from.
        m_result.valid = false;
    }
}

bool Csql_console::resultStillHolds() const
{
    return m_result.valid && m_store.isOpen() && m_store.changeCount() == m_result.changeCount;
}

bool Csql_console::saveResult(const char *path, const std::atomic<bool> *stop, std::atomic<long long> *rowsWritten,
                              std::string &reason)
{
    return SaveResultCsv(m_store.database(), m_result.statement.c_str(), path, stop, rowsWritten, reason);
}

std::string SqlStatementStatus(const Csql_run_outcome &outcome, long long changed, long long nanoseconds)
{
    // In whole milliseconds, never in the locale's way of writing a
    // fraction: the window's locale may write "0,004".
    const long long ms = (nanoseconds < 0 ? 0 : nanoseconds + 500000) / 1000000;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld", ms / 1000, ms % 1000);
    std::string text;
    if (outcome.end == SQL_RUN_FAILED)
        text = std::string("Failed after ") + seconds + " s";
    else if (outcome.end == SQL_RUN_STOPPED)
        text = std::string("Stopped after ") + seconds + " s";
    else if (outcome.rows > 0)
        text = rowsText(outcome.rows) + " in " + seconds + " s";
    else
        text = std::string("Done in ") + seconds + " s";
    return text + (changed == 0 ? "; no row changed" : "; " + rowsText(changed) + " changed");
}
