#include "tallix/core/sql_cell.h"

#include "stowix2/db_query.h"

namespace {

// The kinds in the engine's order; integers and reals share a rank.
int rank(ESqlCellKind kind)
{
    switch (kind) {
    case SQL_CELL_NULL:
        return 0;
    case SQL_CELL_INTEGER:
    case SQL_CELL_REAL:
        return 1;
    case SQL_CELL_TEXT:
        return 2;
    case SQL_CELL_BLOB:
        break;
    }
    return 3;
}

template <typename T> int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

std::string SqlBlobText(const unsigned char *bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    const size_t shown = size < kSqlBlobShownBytes ? size : kSqlBlobShownBytes;
    std::string text = "x'";
    for (size_t i = 0; i < shown; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    if (shown < size)
        text += "\xe2\x80\xa6' (" + std::to_string(size) + " bytes)";
    else
        text += '\'';
    return text;
}

Csql_cell SqlReadCell(Cdb_query &query, unsigned column)
{
    Csql_cell cell;
    // The kind before anything else: reading the value as text may change
    // what the engine says of it.
    switch (query.getValueType(column)) {
    case Cdb_query::VALUE_NULL:
        return cell;
    case Cdb_query::VALUE_INTEGER:
        cell.kind = SQL_CELL_INTEGER;
        cell.integer = query.getRowInt64(column);
        break;
    case Cdb_query::VALUE_REAL:
        cell.kind = SQL_CELL_REAL;
        cell.real = query.getRowDouble(column);
        break;
    case Cdb_query::VALUE_TEXT:
        cell.kind = SQL_CELL_TEXT;
        break;
    case Cdb_query::VALUE_BLOB: {
        cell.kind = SQL_CELL_BLOB;
        size_t size = 0;
        const unsigned char *bytes = query.getRowBytes(column, size);
        cell.text = SqlBlobText(bytes, size);
        return cell;
    }
    }
    // As the transcript shows it: up to a zero byte.
    cell.text = query.getRow(column);
    return cell;
}

int SqlCompareCells(const Csql_cell &a, const Csql_cell &b)
{
    const int byKind = threeWay(rank(a.kind), rank(b.kind));
    if (byKind != 0)
        return byKind;
    switch (a.kind) {
    case SQL_CELL_NULL:
        return 0;
    case SQL_CELL_INTEGER:
    case SQL_CELL_REAL:
        if (a.kind == SQL_CELL_INTEGER && b.kind == SQL_CELL_INTEGER)
            return threeWay(a.integer, b.integer);
        // An integer and a real, or two reals: long double holds every
        // 64-bit integer and every double exactly where the machine has
        // it, and rounds the rest no worse than double would.
        return threeWay(a.kind == SQL_CELL_INTEGER ? static_cast<long double>(a.integer) : a.real,
                        b.kind == SQL_CELL_INTEGER ? static_cast<long double>(b.integer) : b.real);
    case SQL_CELL_TEXT:
    case SQL_CELL_BLOB:
        break;
    }
    // Byte by byte, as the engine's own text order does; blobs by what they
    // show, which keeps their bytes' order up to the bytes shown.
    return threeWay(a.text.compare(b.text), 0);
}
