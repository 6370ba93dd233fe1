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

extern const Ccdr_column kCdrColumns[CDR_COLUMNS];

// A CSV line has one field more than the columns: the fee, which the store
// does not keep.
enum { CDR_CSV_FEE_POS = 5, CDR_CSV_FIELDS = CDR_COLUMNS + 1 };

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
