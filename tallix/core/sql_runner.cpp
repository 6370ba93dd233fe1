#include "tallix/core/sql_runner.h"

#include "stowix2/db_query.h"
#include "stowix2/sql_split.h"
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

bool failed(Cdb_query &query, std::string &result)
{
    char error[Cdb_query::ERROR_INFO_SIZE] = {};
    query.getErrorInfo(error);
    result.append(error);
    return false;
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
    Cdb_query query(db);
    if (query.prepare(statement) != ERR_OK)
        return failed(query, result);
    EerrNo rc = query.step();
    if (rc == ERR_OK) {
        result.append("Okay");
        return true;
    }
    if (rc != ERR_ROW)
        return failed(query, result);
    Czub_tmp_str line;
    do {
        appendRowLine(query, line, result);
        rc = query.step();
    } while (rc == ERR_ROW);
    // Rows then the failure: what was read is shown, but must not pass for
    // the complete result.
    return rc == ERR_OK || failed(query, result);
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
