// The SQL console's work on a store: its statements run with the rows it
// shows, what each changed, and the last result that a second run gives
// again, to be saved whole.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/sql_runner.h"

class Ccdr_store;

class Csql_console {
public:
    explicit Csql_console(Ccdr_store &store);

    Ccdr_store &store() { return m_store; }

    // Runs one statement the console's way (SqlRunShownRows), then notes
    // what it changed and whether its result can be saved. On the one
    // thread that holds the store meanwhile; the callbacks come on it.
    Csql_run_outcome run(const std::string &statement, const Csql_shown_limits &limits,
                         const std::atomic<bool> *stop,
                         const std::function<void(std::vector<std::string> &&names)> &onColumns,
                         const std::function<void(Csql_shown_row &&row)> &onRow);
    // Rows the last statement run inserted, updated or deleted.
    long long lastChanged() const { return m_lastChanged; }

    // A result is noted for saving: the last statement that gave rows, was
    // read-only and ran to its end; a later statement that may change the
    // store forgets it.
    bool hasResult() const { return m_result.valid; }
    // Noted, and the store has not changed since: a second run gives it
    // again.
    bool resultStillHolds() const;
    void forgetResult() { m_result.valid = false; }
    long long resultRows() const { return m_result.rows; }

    // Runs the noted statement again and saves its whole result at path
    // (SaveResultCsv).
    bool saveResult(const char *path, const std::atomic<bool> *stop, std::atomic<long long> *rowsWritten,
                    std::string &reason);

private:
    void noteForSaving(const std::string &statement, const Csql_run_outcome &outcome);

    Ccdr_store &m_store;
    long long m_lastChanged = 0;
    struct Cnoted_result {
        bool valid = false;
        std::string statement;
        long long rows = 0;
        long long changeCount = 0;
    } m_result;
};

// The console's status line after a statement: how it ended with the rows
// it gave and its time in seconds to the millisecond, then the rows it
// changed ("12 rows in 0.004 s; no row changed").
std::string SqlStatementStatus(const Csql_run_outcome &outcome, long long changed, long long nanoseconds);
