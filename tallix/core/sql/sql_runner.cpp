#include "tallix/core/sql_runner.h"

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "stowix2/sql_split.h"
#include "tallix/core/grouped_count.h"
#include "zub3/zub_str.h"

// What a Czub_tmp_str holds besides its terminating zero.
const int kSqlTextLimit = Czub_tmp_str::CAPACITY - 1;

namespace {

// One result line. A line that does not fit its string says so where it
// stops, so that a cut value is never taken for the whole of it.
void appendRowLine(Cdb_query &query, Czub_tmp_str &line, std::string &result)
{
    const unsigned columns = query.getColumnCnt();
    line.set("%s", query.getRow(0));
    for (unsigned i = 1; i < columns; ++i)
        line.append(", %s", query.getRow(i));
    if (line.isCut()) {
        result.append(line.c_str(), static_cast<size_t>(SqlWholeCharsLength(line.c_str(), line.getStrLen())));
        Czub_tmp_str mark;
        mark.set(" [line cut: longer than %d bytes]", kSqlTextLimit);
        result.append(mark.c_str());
    } else {
        result.append(line.c_str(), static_cast<size_t>(line.getStrLen()));
    }
    result.append("\r\n");
}

// The engine looks at the stop flag after this many of its steps: a few
// microseconds of work, and too rare to cost anything.
const int kStepsPerStopCheck = 1000;

// The engine's stop check for the length of one run.
class Cstop_check {
public:
    Cstop_check(Clocal_db *db, const std::atomic<bool> *stop) : m_db(stop ? db : nullptr)
    {
        if (m_db)
            m_db->setProgressHandler(kStepsPerStopCheck,
                                     [stop] { return !stop->load(std::memory_order_relaxed); });
    }
    ~Cstop_check()
    {
        if (m_db)
            m_db->setProgressHandler(0, nullptr);
    }
    Cstop_check(const Cstop_check &) = delete;
    Cstop_check &operator=(const Cstop_check &) = delete;

private:
    Clocal_db *m_db;
};

Csql_run_outcome &failed(Cdb_query &query, Csql_run_outcome &outcome)
{
    char error[Cdb_query::ERROR_INFO_SIZE] = {};
    query.getErrorInfo(error);
    outcome.end = SQL_RUN_FAILED;
    outcome.error = error;
    return outcome;
}

// Line breaks as a text display makes them: CR LF, LF, and CR alone.
long long lineBreaks(const std::string &text)
{
    long long breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

std::string rowsText(long long rows)
{
    // Grouped as the status bar groups counts: "736 553 rows".
    return CdrGroupedCount(rows) + (rows == 1 ? " row" : " rows");
}

} // namespace

ESqlInput SqlPlanInput(const std::string &typed, std::vector<std::string> &statements, std::string &refusal)
{
    statements.clear();
    refusal.clear();
    Czub_tmp_str statement;
    statement.init(typed.c_str());
    if (statement.getStrLen() == 0)
        return SQL_INPUT_EMPTY;

    if (statement.isCut() || static_cast<size_t>(statement.getStrLen()) != typed.size()) {
        Czub_tmp_str reason;
        if (statement.isCut())
            reason.set("Not run: the statement is too long (%d bytes; the limit is %d bytes).",
                       static_cast<int>(typed.size()), kSqlTextLimit);
        else
            reason.set("Not run: the statement holds a zero character after byte %d.", statement.getStrLen());
        refusal = reason.c_str();
        return SQL_INPUT_REFUSED;
    }

    // The store compiles one statement at a time; a script is run as the
    // user would run its statements one by one.
    statements = SplitSqlStatements(statement.c_str());
    if (statements.size() <= 1)
        statements.assign(1, std::string(statement.c_str()));
    return SQL_INPUT_RUN;
}

bool SqlRunStatement(Clocal_db *db, const char *statement, std::string &result)
{
    const Csql_run_outcome outcome = SqlRunRowLines(db, statement, Csql_shown_limits(), nullptr,
                                                    [&result](std::string &&line) { result += line; });
    result += SqlResultEnd(outcome, outcome.handed);
    return outcome.end == SQL_RUN_DONE;
}

Csql_run_outcome SqlRunRows(Clocal_db *db, const char *statement, const Csql_run_options &options)
{
    Csql_run_outcome outcome;
    const auto stopRequested = [&options] { return options.stop && options.stop->load(); };
    Cdb_query query(db);
    if (query.prepare(statement) != ERR_OK)
        return failed(query, outcome);
    outcome.compiled = true;
    outcome.readOnly = query.isReadOnly();
    if (options.readOnlyOnly && !outcome.readOnly) {
        outcome.end = SQL_RUN_FAILED;
        outcome.error = "not run: the statement would change the database";
        return outcome;
    }
    if (options.onStart)
        options.onStart(query);

    // Declared after the query: the check is gone before the query resets
    // its statement, which undoes what an interrupted one had begun.
    Cstop_check check(db, options.stop);
    bool handing = true;
    EerrNo rc = ERR_OK;
    for (;;) {
        // Before the first step as well: a stop that came while the
        // statement was compiled has no step yet to interrupt.
        if (stopRequested()) {
            outcome.end = SQL_RUN_STOPPED;
            return outcome;
        }
        rc = query.step();
        if (rc != ERR_ROW)
            break;
        ++outcome.rows;
        handing = handing && (options.rowLimit < 0 || outcome.handed < options.rowLimit);
        if (handing) {
            ++outcome.handed;
            handing = !options.onRow || options.onRow(query);
        }
    }
    if (rc == ERR_OK)
        return outcome;
    if (stopRequested()) {
        outcome.end = SQL_RUN_STOPPED;
        return outcome;
    }
    return failed(query, outcome);
}

namespace {

// The console's run of a statement; the rows' values are read only when
// withCells, as the transcript alone does without them.
Csql_run_outcome runShown(Clocal_db *db, const char *statement, const Csql_shown_limits &limits,
                          const std::atomic<bool> *stop, bool withCells,
                          const std::function<void(std::vector<std::string> &&names)> &onColumns,
                          const std::function<void(Csql_shown_row &&row)> &onRow)
{
    Czub_tmp_str scratch;
    size_t bytes = 0;
    long long lines = 0;
    Csql_run_options options;
    options.stop = stop;
    options.rowLimit = limits.rows;
    if (onColumns)
        options.onStart = [&](Cdb_query &query) {
            std::vector<std::string> names(query.getColumnCnt());
            for (unsigned i = 0; i < names.size(); ++i)
                names[i] = query.getColumnName(i);
            onColumns(std::move(names));
        };
    options.onRow = [&](Cdb_query &query) {
        Csql_shown_row row;
        if (withCells) {
            const unsigned columns = query.getColumnCnt();
            row.cells.reserve(columns);
            // The values before the line: it reads each of them as text.
            for (unsigned i = 0; i < columns; ++i)
                row.cells.push_back(SqlReadCell(query, i));
        }
        appendRowLine(query, scratch, row.line);
        bytes += row.line.size();
        lines += lineBreaks(row.line);
        onRow(std::move(row));
        return (limits.bytes == 0 || bytes < limits.bytes) && (limits.lines <= 0 || lines < limits.lines);
    };
    return SqlRunRows(db, statement, options);
}

} // namespace

Csql_run_outcome SqlRunRowLines(Clocal_db *db, const char *statement, const Csql_shown_limits &limits,
                                const std::atomic<bool> *stop, const std::function<void(std::string &&line)> &onLine)
{
    return runShown(db, statement, limits, stop, false, nullptr,
                    [&onLine](Csql_shown_row &&row) { onLine(std::move(row.line)); });
}

Csql_run_outcome SqlRunShownRows(Clocal_db *db, const char *statement, const Csql_shown_limits &limits,
                                 const std::atomic<bool> *stop,
                                 const std::function<void(std::vector<std::string> &&names)> &onColumns,
                                 const std::function<void(Csql_shown_row &&row)> &onRow)
{
    return runShown(db, statement, limits, stop, true, onColumns, onRow);
}

std::string SqlResultEnd(const Csql_run_outcome &outcome, long long shownRows)
{
    const long long hidden = outcome.rows - shownRows;
    switch (outcome.end) {
    case SQL_RUN_DONE:
        if (outcome.rows == 0)
            return "Okay";
        if (hidden <= 0)
            return std::string();
        return "[" + rowsText(hidden) + " not shown; " + rowsText(outcome.rows) + " in all]";
    case SQL_RUN_STOPPED:
        return "[Stopped after " + rowsText(outcome.rows) +
               (hidden > 0 ? "; " + CdrGroupedCount(hidden) + " of them not shown]" : "]");
    case SQL_RUN_FAILED:
        break;
    }
    // The rows read before the failure must not pass for a whole result.
    if (hidden > 0)
        return "[" + rowsText(hidden) + " not shown; " + rowsText(outcome.rows) + " before the failure]\r\n" +
               outcome.error;
    return outcome.error;
}

int SqlWholeCharsLength(const char *text, int len)
{
    int lead = len;
    int continuation = 0;
    while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0)
        return len;
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const int needed = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    return continuation + 1 < needed ? lead - 1 : len;
}
