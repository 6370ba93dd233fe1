// One value of a statement's result, kept with its kind so that it can be
// told from an empty text, ordered as a number and shown as what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Cdb_query;

enum ESqlCellKind {
    SQL_CELL_NULL,
    SQL_CELL_INTEGER,
    SQL_CELL_REAL,
    SQL_CELL_TEXT,
    SQL_CELL_BLOB,
};

struct Csql_cell {
    ESqlCellKind kind = SQL_CELL_NULL;
    int64_t integer = 0; // an integer's value
    double real = 0;     // a real's value
    // What the cell shows: for a number or a text the transcript's text of
    // it, for a blob SqlBlobText, for NULL nothing.
    std::string text;
};

using Csql_cells = std::vector<Csql_cell>;

// Blobs show at most this many of their bytes.
const size_t kSqlBlobShownBytes = 16;

// A blob as people read it: its bytes in hex as SQL writes a blob
// (x'00ff41'); a longer one its first kSqlBlobShownBytes bytes, then "…"
// and its size.
std::string SqlBlobText(const unsigned char *bytes, size_t size);

// Column `column` of the query's current row.
Csql_cell SqlReadCell(Cdb_query &query, unsigned column);

// The order the engine's "order by" gives values of any kind: NULL, then
// numbers by value (integers and reals among each other), then texts byte
// by byte, then blobs. Negative when a comes first, 0 when equal.
int SqlCompareCells(const Csql_cell &a, const Csql_cell &b);
