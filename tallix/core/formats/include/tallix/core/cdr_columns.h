// The columns a record shows as: their names, labels and places in the
// store, the table and a CSV line, spelt out once for every part that
// lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// What a column holds of a record.
enum EcdrValue : int {
    CDRV_NUMBER,  // a 32-bit number
    CDRV_TEXT,    // a text of its own
    CDRV_TIME,    // a time under its flag
    CDRV_ADDRESS, // address_a or address_b, as the direction says
};

struct Ccdr_column {
    const char *name;     // in tbl_cdr, and in the CSV header
    const char *declared; // its type in tbl_cdr's create statement
    const char *label;    // the table's header
    int tablePos;         // left to right in the table
    int csvPos;           // field of a CSV line
    bool isNumber;        // kept and written as a number, not a quoted text
    EcdrValue value;
    uint32_t flag;        // its presence flag (a number's: 0 or the one it always has); the address's is by the direction
    size_t offset;        // of its member in Ccdr_record (the address: none)
    size_t size;
};

// A CSV line has one field more than the columns: the fee, which the store
// does not keep.
enum { CDR_CSV_FEE_POS = 5, CDR_CSV_FIELDS = CDR_COLUMNS + 1 };

// Known while compiling, so that the CSV reader and writer can lay their
// fields out from it and a line costs no more than one spelt out by hand.
#define CDR_MEMBER(member) offsetof(Ccdr_record, member), sizeof(Ccdr_record::member)
inline constexpr Ccdr_column kCdrColumns[CDR_COLUMNS] = {
    {"direction", "int default 0", "direction", 0, 0, true, CDRV_NUMBER, CDRF_DIRECTION, CDR_MEMBER(direction)},
    {"caller_number", "char(33) default ''", "caller_number", 1, 1, false, CDRV_TEXT, CDRF_CALLER_NUMBER,
     CDR_MEMBER(caller_number)},
    {"dialed_number", "char(33) default ''", "dialed_number", 2, 2, false, CDRV_TEXT, CDRF_DIALED_NUMBER,
     CDR_MEMBER(dialed_number)},
    {"called_number", "char(33) default ''", "called_number", 3, 3, false, CDRV_TEXT, CDRF_CALLED_NUMBER,
     CDR_MEMBER(called_number)},
    {"duration", "int default 0", "duration (s)", 5, 4, true, CDRV_NUMBER, 0, CDR_MEMBER(duration)},
    {"setup_time", "datetime", "setup_time", 6, 6, false, CDRV_TIME, CDRF_SETUP_TIME, CDR_MEMBER(setup_time)},
    {"alert_time", "datetime", "alert_time", 7, 7, false, CDRV_TIME, CDRF_ALERT_TIME, CDR_MEMBER(alert_time)},
    {"connect_time", "datetime", "connect_time", 8, 8, false, CDRV_TIME, CDRF_CONNECT_TIME, CDR_MEMBER(connect_time)},
    {"release_time", "datetime", "release_time", 9, 9, false, CDRV_TIME, CDRF_RELEASE_TIME, CDR_MEMBER(release_time)},
    {"external_line", "char(33) default ''", "external_line", 4, 10, false, CDRV_TEXT, CDRF_EXTERNAL_LINE,
     CDR_MEMBER(external_line)},
    {"service", "int default 0", "service", 10, 11, true, CDRV_NUMBER, CDRF_SERVICE, CDR_MEMBER(service)},
    {"address", "char(48) default ''", "address", 11, 12, false, CDRV_ADDRESS, 0, 0, 0},
    {"FCI", "char(128) default ''", "FCI", 12, 13, false, CDRV_TEXT, 0, CDR_MEMBER(FCI)},
};

// The fee's field, described as the columns are; it is in no store or table.
inline constexpr Ccdr_column kCdrCsvFee = {"fee", nullptr, nullptr, -1, CDR_CSV_FEE_POS, true, CDRV_NUMBER, 0,
                                           CDR_MEMBER(fee)};
#undef CDR_MEMBER

// A column's member in a record (CDRV_NUMBER, CDRV_TEXT, CDRV_TIME), as the
// table above places it. Numbers are 32-bit patterns (the fee's signed).
inline char *CdrMemberOf(Ccdr_record &record, const Ccdr_column &column)
{
    return reinterpret_cast<char *>(&record) + column.offset;
}
inline const char *CdrMemberOf(const Ccdr_record &record, const Ccdr_column &column)
{
    return reinterpret_cast<const char *>(&record) + column.offset;
}
inline uint32_t CdrNumberOf(const Ccdr_record &record, const Ccdr_column &column)
{
    uint32_t value;
    std::memcpy(&value, CdrMemberOf(record, column), sizeof value);
    return value;
}
inline void CdrSetNumber(Ccdr_record &record, const Ccdr_column &column, uint32_t value)
{
    std::memcpy(CdrMemberOf(record, column), &value, sizeof value);
}
inline int64_t &CdrTimeOf(Ccdr_record &record, const Ccdr_column &column)
{
    return *reinterpret_cast<int64_t *>(CdrMemberOf(record, column));
}
inline int64_t CdrTimeOf(const Ccdr_record &record, const Ccdr_column &column)
{
    return *reinterpret_cast<const int64_t *>(CdrMemberOf(record, column));
}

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
