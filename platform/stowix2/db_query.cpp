#include "stowix2/db_query.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "stowix2/local_db.h"
#include "stowix2/sql_split.h"
#include "local_db_engine.h"

namespace {

sqlite3_stmt *stmtOf(void *stmt)
{
    return static_cast<sqlite3_stmt *>(stmt);
}


const char kEmpty[] = "";

const char kNotOpen[] = "the database is not open";
const char kNoText[] = "no SQL text";
const char kNoStatement[] = "no statement: the text holds only blanks and comments";
const char kMoreThanOne[] = "more than one statement: run them one at a time";
const char kNotPrepared[] = "no statement prepared";

// The position of a syntax error as the user counts it: in characters of
// the text (UTF-8 sequences count once), the first character being 1.
std::string errorPosition(const char *sql, int byteOffset)
{
    if (byteOffset < 0 || static_cast<size_t>(byteOffset) > std::strlen(sql))
        return std::string();
    unsigned long chars = 0;
    for (int i = 0; i < byteOffset; ++i) {
        if ((static_cast<unsigned char>(sql[i]) & 0xC0) != 0x80)
            ++chars;
    }
    return " at character " + std::to_string(chars + 1);
}

} // namespace

Cdb_query::Cdb_query(Clocal_db *db)
    : m_db(db), m_stmt(nullptr), m_onRow(false), m_stepped(false), m_error{}
{
}

Cdb_query::~Cdb_query()
{
    finish();
}

void Cdb_query::finish()
{
    if (m_stmt) {
        // Back to the database's keep, which resets it; statements come
        // only from m_db, so m_db is set here.
        Clocal_db_engine::give(*m_db, m_sql.c_str(), stmtOf(m_stmt));
        m_stmt = nullptr;
    }
    m_onRow = false;
    m_stepped = false;
}

void Cdb_query::setError(const char *text)
{
    if (!text)
        text = kEmpty;
    size_t len = std::strlen(text);
    if (len >= ERROR_INFO_SIZE) {
        len = ERROR_INFO_SIZE - 1;
        // Do not end in the middle of a UTF-8 sequence.
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memcpy(m_error, text, len);
    m_error[len] = '\0';
}

EerrNo Cdb_query::prepare(const char *sql)
{
    finish();
    if (!m_db || !m_db->isOpen()) {
        setError(kNotOpen);
        return ERR_PREPARE;
    }
    if (!sql) {
        setError(kNoText);
        return ERR_PREPARE;
    }

    // Kept statements passed the one-statement test when first compiled.
    if (sqlite3_stmt *kept = Clocal_db_engine::take(*m_db, sql)) {
        m_stmt = kept;
        m_sql = sql;
        return ERR_OK;
    }

    sqlite3 *db = Clocal_db_engine::handle(*m_db);
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        const std::string text = std::string(sqlite3_errmsg(db)) + errorPosition(sql, sqlite3_error_offset(db));
        sqlite3_finalize(stmt);
        setError(text.c_str());
        return ERR_PREPARE;
    }
    if (!stmt) {
        setError(kNoStatement);
        return ERR_PREPARE;
    }
    // Running the first statement and dropping the rest would do half of
    // what was asked ("delete ...; insert ..."): refuse the whole text.
    if (tail && !SqlTextIsBlank(tail, std::strlen(tail))) {
        sqlite3_finalize(stmt);
        setError(kMoreThanOne);
        return ERR_PREPARE;
    }
    m_stmt = stmt;
    m_sql = sql;
    return ERR_OK;
}

int Cdb_query::paramIndex(const char *name)
{
    if (!m_stmt) {
        setError(kNotPrepared);
        return 0;
    }
    const int index = name ? sqlite3_bind_parameter_index(stmtOf(m_stmt), name) : 0;
    if (index == 0) {
        setError(("no parameter named " + std::string(name ? name : "(none)")).c_str());
        return 0;
    }
    return readyToBind(index) ? index : 0;
}

bool Cdb_query::readyToBind(int index)
{
    if (!m_stmt) {
        setError(kNotPrepared);
        return false;
    }
    if (index < 1 || index > sqlite3_bind_parameter_count(stmtOf(m_stmt))) {
        setError(("no parameter at position " + std::to_string(index)).c_str());
        return false;
    }
    // The engine refuses bindings on a statement that has run; starting it
    // over lets one statement run again with new values.
    if (m_stepped) {
        sqlite3_reset(stmtOf(m_stmt));
        m_stepped = false;
        m_onRow = false;
    }
    return true;
}

EerrNo Cdb_query::bindStrInPlaceAt(int index, const char *text)
{
    return bindTextAt(index, text, false);
}

int Cdb_query::parameterIndex(const char *name)
{
    return m_stmt && name ? sqlite3_bind_parameter_index(stmtOf(m_stmt), name) : 0;
}

EerrNo Cdb_query::bindIntAt(int index, int value)
{
    if (!readyToBind(index))
        return ERR_NOT_FOUND;
    return bindResult(sqlite3_bind_int(stmtOf(m_stmt), index, value));
}

EerrNo Cdb_query::bindStrAt(int index, const char *text)
{
    return bindTextAt(index, text, true);
}

EerrNo Cdb_query::bindInt(const char *name, int value)
{
    const int index = paramIndex(name);
    return index == 0 ? ERR_NOT_FOUND : bindIntAt(index, value);
}

EerrNo Cdb_query::bindInt64(const char *name, int64_t value)
{
    const int index = paramIndex(name);
    if (index == 0)
        return ERR_NOT_FOUND;
    return bindResult(sqlite3_bind_int64(stmtOf(m_stmt), index, static_cast<sqlite3_int64>(value)));
}

EerrNo Cdb_query::bindStr(const char *name, const char *text)
{
    const int index = paramIndex(name);
    return index == 0 ? ERR_NOT_FOUND : bindStrAt(index, text);
}

EerrNo Cdb_query::bindTextAt(int index, const char *text, bool copy)
{
    if (!readyToBind(index))
        return ERR_NOT_FOUND;
    // A copy lets callers refill their buffer for the next parameter before
    // the statement runs; in place saves the copy for texts that stay put.
    return bindResult(sqlite3_bind_text(stmtOf(m_stmt), index, text ? text : kEmpty, -1,
                                        copy ? SQLITE_TRANSIENT : SQLITE_STATIC));
}

EerrNo Cdb_query::bindResult(int rc)
{
    if (rc == SQLITE_OK)
        return ERR_OK;
    setError(sqlite3_errmsg(Clocal_db_engine::handle(*m_db)));
    return ERR_FAIL;
}

EerrNo Cdb_query::step()
{
    m_onRow = false;
    if (!m_stmt) {
        setError(kNotPrepared);
        return ERR_FAIL;
    }
    m_stepped = true;
    const int rc = sqlite3_step(stmtOf(m_stmt));
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return ERR_ROW;
    }
    if (rc == SQLITE_DONE)
        return ERR_OK;
    setError(sqlite3_errmsg(Clocal_db_engine::handle(*m_db)));
    return ERR_FAIL;
}

EerrNo Cdb_query::query(const char *sql)
{
    const EerrNo prepared = prepare(sql);
    if (prepared != ERR_OK)
        return prepared;
    EerrNo rc;
    do {
        rc = step();
    } while (rc == ERR_ROW);
    finish();
    return rc;
}

bool Cdb_query::isReadOnly()
{
    return m_stmt && sqlite3_stmt_readonly(stmtOf(m_stmt)) != 0;
}

const char *Cdb_query::getColumnName(unsigned i)
{
    if (i >= getColumnCnt())
        return kEmpty;
    const char *name = sqlite3_column_name(stmtOf(m_stmt), static_cast<int>(i));
    return name ? name : kEmpty;
}

unsigned Cdb_query::getColumnCnt()
{
    return m_stmt ? static_cast<unsigned>(sqlite3_column_count(stmtOf(m_stmt))) : 0u;
}

const char *Cdb_query::getRow(unsigned i)
{
    // Reading off a row, or past its columns, is undefined in the engine.
    if (!m_onRow || i >= getColumnCnt())
        return kEmpty;
    const unsigned char *text = sqlite3_column_text(stmtOf(m_stmt), static_cast<int>(i));
    return text ? reinterpret_cast<const char *>(text) : kEmpty;
}

unsigned Cdb_query::getRowU32Val(unsigned i)
{
    if (!m_onRow || i >= getColumnCnt())
        return 0;
    // Unsigned fields are bound as the int of their bit pattern: the low
    // 32 bits give them back unchanged.
    return static_cast<uint32_t>(sqlite3_column_int64(stmtOf(m_stmt), static_cast<int>(i)));
}

Cdb_query::EValueType Cdb_query::getValueType(unsigned i)
{
    if (!m_onRow || i >= getColumnCnt())
        return VALUE_NULL;
    switch (sqlite3_column_type(stmtOf(m_stmt), static_cast<int>(i))) {
    case SQLITE_INTEGER:
        return VALUE_INTEGER;
    case SQLITE_FLOAT:
        return VALUE_REAL;
    case SQLITE_TEXT:
        return VALUE_TEXT;
    case SQLITE_BLOB:
        return VALUE_BLOB;
    default:
        return VALUE_NULL;
    }
}

int64_t Cdb_query::getRowInt64(unsigned i)
{
    if (!m_onRow || i >= getColumnCnt())
        return 0;
    return static_cast<int64_t>(sqlite3_column_int64(stmtOf(m_stmt), static_cast<int>(i)));
}

double Cdb_query::getRowDouble(unsigned i)
{
    if (!m_onRow || i >= getColumnCnt())
        return 0;
    return sqlite3_column_double(stmtOf(m_stmt), static_cast<int>(i));
}

const unsigned char *Cdb_query::getRowBytes(unsigned i, size_t &size)
{
    size = 0;
    if (!m_onRow || i >= getColumnCnt())
        return reinterpret_cast<const unsigned char *>(kEmpty);
    // The pointer first, then the size: the engine's documented order, as
    // taking the pointer may convert the value.
    const void *bytes = sqlite3_column_blob(stmtOf(m_stmt), static_cast<int>(i));
    const int count = sqlite3_column_bytes(stmtOf(m_stmt), static_cast<int>(i));
    if (!bytes || count <= 0)
        return reinterpret_cast<const unsigned char *>(kEmpty);
    size = static_cast<size_t>(count);
    return static_cast<const unsigned char *>(bytes);
}

void Cdb_query::getErrorInfo(char *buf)
{
    if (!buf)
        return;
    // m_error is as large as the caller's buffer and always terminated.
    std::memcpy(buf, m_error, std::strlen(m_error) + 1);
}
