// Running what a user types as SQL, the way the SQL console shows it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/sql_cell.h"

class Clocal_db;
class Cdb_query;

// The most bytes a statement or a row line can have.
extern const int kSqlTextLimit;

enum ESqlInput {
    SQL_INPUT_EMPTY,   // nothing to run
    SQL_INPUT_REFUSED, // must not run; the refusal says why
    SQL_INPUT_RUN,     // run the statements in turn, stopping where one fails
};

// Decides what to run of the typed text (already trimmed): the text itself
// when it holds at most one statement, else each of its statements.
// Refused are a text too long to hold whole and one with a zero character:
// what is left after cutting may still be valid SQL that does something
// else ("delete from tbl_cdr -- ..." loses its "where" line).
ESqlInput SqlPlanInput(const std::string &typed, std::vector<std::string> &statements, std::string &refusal);

// Runs one statement and puts what the console shows of it in result: one
// line per row (its columns joined by ", ", then CR LF), else "Okay", else
// the engine's error text, which also follows any rows read before a
// failure. False when the statement failed.
bool SqlRunStatement(Clocal_db *db, const char *statement, std::string &result);

enum ESqlRunEnd {
    SQL_RUN_DONE,    // ran to its end
    SQL_RUN_FAILED,  // the engine refused or failed it; error says why
    SQL_RUN_STOPPED, // stopped on request before its end
};

// What came of running one statement.
struct Csql_run_outcome {
    ESqlRunEnd end = SQL_RUN_DONE;
    long long rows = 0;    // rows the statement gave, handed over or only counted
    long long handed = 0;  // of them, those handed to the caller
    bool compiled = false; // the engine took the statement
    bool readOnly = false; // compiled, and changes nothing in the database itself
    std::string error;     // the engine's text when it failed
};

struct Csql_run_options {
    // Set from any thread to stop the statement: the engine gives up within
    // a few thousand of its steps, and no further row is handed over. What
    // the statement changed before is left as the engine leaves it after an
    // interrupt.
    const std::atomic<bool> *stop = nullptr;
    // Rows handed to onRow at most; the rest are only counted. Negative: all.
    long long rowLimit = -1;
    // A statement that would change the database fails without running.
    bool readOnlyOnly = false;
    // Called once the statement is compiled, before it runs.
    std::function<void(Cdb_query &)> onStart;
    // Called for each row handed over, the query on that row; false when
    // the caller wants no more rows (they are still counted).
    std::function<bool(Cdb_query &)> onRow;
};

// Runs one statement to its end, counting every row it gives. Calls come
// on the calling thread; only stop may be touched by another one.
Csql_run_outcome SqlRunRows(Clocal_db *db, const char *statement, const Csql_run_options &options);

// How much of a result the console shows.
struct Csql_shown_limits {
    long long rows = -1; // rows; negative: no limit
    long long lines = 0; // lines of text (a value may hold line breaks); 0: no limit
    size_t bytes = 0;    // bytes of row lines; 0: no limit
};

// Runs one statement the console's way: each row within the limits goes to
// onLine as its row line (columns joined by ", ", then CR LF; a line too
// long says where it was cut). The row that reaches a limit of lines or
// bytes is the last one handed over; the rest are counted only.
Csql_run_outcome SqlRunRowLines(Clocal_db *db, const char *statement, const Csql_shown_limits &limits,
                                const std::atomic<bool> *stop, const std::function<void(std::string &&line)> &onLine);

// One row as the console shows it: its line in the transcript (as
// SqlRunRowLines makes it) and its values for the result grid.
struct Csql_shown_row {
    std::string line;
    Csql_cells cells;
};

// SqlRunRowLines with each row's values beside its line, and the result's
// column names: onColumns has them once the statement is compiled, before
// any row (none for a statement without a result, such as an insert).
Csql_run_outcome SqlRunShownRows(Clocal_db *db, const char *statement, const Csql_shown_limits &limits,
                                 const std::atomic<bool> *stop,
                                 const std::function<void(std::vector<std::string> &&names)> &onColumns,
                                 const std::function<void(Csql_shown_row &&row)> &onRow);

// What a result block shows after the row lines it showed (shownRows of
// them): "Okay" for a statement without rows, a line telling how many rows
// were not shown and how many came, that the statement was stopped, the
// engine's error text. Empty when every row was shown and nothing failed.
std::string SqlResultEnd(const Csql_run_outcome &outcome, long long shownRows);

// The length of text[0, len) without a UTF-8 sequence cut short at its
// end, so that a cut line does not end in a replacement character.
int SqlWholeCharsLength(const char *text, int len);
