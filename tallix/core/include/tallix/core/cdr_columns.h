// The columns a record shows as: their names, labels and places in the
// store, the table and a CSV line, spelt out once for every part that
// lists them.
#pragma once

#include "tallix/core/cdr_record.h"

// In the store's order: a column's value is its position in a row of
// "select * from tbl_cdr".
enum EcdrColumn : int {
    CDRC_DIRECTION,
    CDRC_CALLER_NUMBER,
    CDRC_DIALED_NUMBER,
    CDRC_CALLED_NUMBER,
    CDRC_DURATION,
    CDRC_SETUP_TIME,
    CDRC_ALERT_TIME,
    CDRC_CONNECT_TIME,
    CDRC_RELEASE_TIME,
    CDRC_EXTERNAL_LINE,
    CDRC_SERVICE,
    CDRC_ADDRESS,
    CDRC_FCI,
    CDR_COLUMNS
};

struct Ccdr_column {
    const char *name;     // in tbl_cdr, and in the CSV header
    const char *declared; // its type in tbl_cdr's create statement
    const char *label;    // the table's header
    int tablePos;         // left to right in the table
    int csvPos;           // field of a CSV line
    bool isNumber;        // kept and written as a number, not a quoted text
};

// A CSV line has one field more than the columns: the fee, which the store
// does not keep.
enum { CDR_CSV_FEE_POS = 5, CDR_CSV_FIELDS = CDR_COLUMNS + 1 };

// Known while compiling, so that the CSV reader and writer can lay their
// fields out from it and a line costs no more than one spelt out by hand.
inline constexpr Ccdr_column kCdrColumns[CDR_COLUMNS] = {
    {"direction", "int default 0", "direction", 0, 0, true},
    {"caller_number", "char(33) default ''", "caller_number", 1, 1, false},
    {"dialed_number", "char(33) default ''", "dialed_number", 2, 2, false},
    {"called_number", "char(33) default ''", "called_number", 3, 3, false},
    {"duration", "int default 0", "duration (s)", 5, 4, true},
    {"setup_time", "datetime", "setup_time", 6, 6, false},
    {"alert_time", "datetime", "alert_time", 7, 7, false},
    {"connect_time", "datetime", "connect_time", 8, 8, false},
    {"release_time", "datetime", "release_time", 9, 9, false},
    {"external_line", "char(33) default ''", "external_line", 4, 10, false},
    {"service", "int default 0", "service", 10, 11, true},
    {"address", "char(48) default ''", "address", 11, 12, false},
    {"FCI", "char(128) default ''", "FCI", 12, 13, false},
};

// The fee's field, described as the columns are; it is in no store or table.
inline constexpr Ccdr_column kCdrCsvFee = {"fee", nullptr, nullptr, -1, CDR_CSV_FEE_POS, true};

// The column at place pos (&Ccdr_column::tablePos or ::csvPos), or
// CDR_COLUMNS for none.
constexpr int CdrColumnAt(int Ccdr_column::*place, int pos)
{
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        if (kCdrColumns[c].*place == pos)
            return c;
    }
    return CDR_COLUMNS;
}

// What field pos of a CSV line holds: a column, or CDR_COLUMNS for the fee.
constexpr int CdrCsvFieldColumn(int pos)
{
    return CdrColumnAt(&Ccdr_column::csvPos, pos);
}

// The description of field pos of a CSV line, the fee's included.
constexpr const Ccdr_column &CdrCsvField(int pos)
{
    return CdrCsvFieldColumn(pos) < CDR_COLUMNS ? kCdrColumns[CdrCsvFieldColumn(pos)] : kCdrCsvFee;
}

// The column the table shows at position pos (0 .. CDR_COLUMNS - 1).
EcdrColumn CdrColumnAtTablePos(int pos);

// The texts of one record's columns, made once for the table and the store.
// The cells point into the record and into this object, so both must stay
// as they are while the cells are used.
struct Ccdr_texts {
    const char *cell[CDR_COLUMNS];
    char number[3][12];
    char time[4][CDR_TIME_TEXT_SIZE];

    void make(const Ccdr_record &record);
};
