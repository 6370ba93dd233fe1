// One statement on a Clocal_db: made for that statement, released with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zub3/zub_types.h"

class Clocal_db;

class Cdb_query {
public:
    enum { ERROR_INFO_SIZE = 1024 };

    explicit Cdb_query(Clocal_db *db);
    virtual ~Cdb_query();
    Cdb_query(const Cdb_query &) = delete;
    Cdb_query &operator=(const Cdb_query &) = delete;

    // Compiles exactly one statement: text holding another one fails and
    // nothing of it runs. ERR_PREPARE on failure.
    EerrNo prepare(const char *sql);
    // Parameters are written ":name"; bindStr copies the text. Binding after
    // a step starts the statement over, keeping the other bindings.
    EerrNo bindInt(const char *name, int value);
    EerrNo bindStr(const char *name, const char *text);
    // A 64-bit number, such as a time in seconds.
    EerrNo bindInt64(const char *name, int64_t value);
    // The same by position, the first parameter being 1: a statement run
    // once per record binds this way, as looking a name up costs more than
    // the binding itself. parameterIndex gives a name's position, 0 when the
    // statement has no parameter of that name.
    int parameterIndex(const char *name);
    EerrNo bindIntAt(int index, int value);
    EerrNo bindStrAt(int index, const char *text);
    // Binds text without copying it: the text must stay as it is until the
    // statement has run with it, and stay readable until that position is
    // bound again or the statement is released. Only for text kept in
    // buffers that outlive the statement.
    EerrNo bindStrInPlaceAt(int index, const char *text);
    // ERR_ROW when a row is ready, ERR_OK at the end, else a failure.
    EerrNo step();
    // Compiles and runs a statement that gives no rows.
    EerrNo query(const char *sql);

    // True when the compiled statement makes no change to the database by
    // itself: a select does not, an insert or "create table" does. (Begin,
    // commit and the like count as read-only: they change no content.)
    bool isReadOnly();

    unsigned getColumnCnt();
    // The name the result gives column i; "" past the columns.
    const char *getColumnName(unsigned i);
    const char *getRow(unsigned i);     // never null; valid until the next step
    unsigned getRowU32Val(unsigned i);  // low 32 bits; 0 without a value

    // What kind of value column i of the current row holds; VALUE_NULL off
    // a row or past its columns. Asked before the value is read in another
    // form: reading a number as text may change what the engine says of it.
    enum EValueType { VALUE_NULL, VALUE_INTEGER, VALUE_REAL, VALUE_TEXT, VALUE_BLOB };
    EValueType getValueType(unsigned i);
    // The value as a number; 0 without a value.
    int64_t getRowInt64(unsigned i);
    double getRowDouble(unsigned i);
    // The value's bytes, zero bytes and all (a text without its terminating
    // zero), valid until the next step; size 0 and never null without a
    // value.
    const unsigned char *getRowBytes(unsigned i, size_t &size);
    // Text of the last failure, zero-terminated, into a 1024-byte buffer.
    void getErrorInfo(char *buf);

private:
    void finish();
    void setError(const char *text);
    int paramIndex(const char *name);
    bool readyToBind(int index);
    EerrNo bindTextAt(int index, const char *text, bool copy);
    EerrNo bindResult(int rc); // an engine's binding result: ERR_OK, or ERR_FAIL with its error

    Clocal_db *m_db;
    void *m_stmt; // the engine's statement
    std::string m_sql;
    bool m_onRow;   // the last step gave a row
    bool m_stepped; // stepped since compiled or reset
    char m_error[ERROR_INFO_SIZE];
};
