// The call detail record and the viewer's in-memory store of them.
#pragma once

#include <cstdint>

class Clocal_db;
class Cdb_query;

// Presence flags of Ccdr_record::flags. Bits 0x0001, 0x0400 and those above
// 0x2000 carry no meaning; binary files may hold them all the same.
enum : uint32_t {
    CDRF_DIRECTION = 0x0002,
    CDRF_SETUP_TIME = 0x0004,
    CDRF_ALERT_TIME = 0x0008,
    CDRF_CONNECT_TIME = 0x0010,
    CDRF_RELEASE_TIME = 0x0020,
    CDRF_CALLER_NUMBER = 0x0040,
    CDRF_CALLED_NUMBER = 0x0080,
    CDRF_ADDRESS_A = 0x0100,
    CDRF_ADDRESS_B = 0x0200,
    CDRF_EXTERNAL_LINE = 0x0800,
    CDRF_SERVICE = 0x1000,
    CDRF_DIALED_NUMBER = 0x2000,
};

// One call detail record, a fixed-size plain value. Texts hold at most
// (array size - 1) characters and a zero.
struct Ccdr_record {
    uint32_t version;
    uint32_t flags;
    unsigned char reserved1[8];
    uint32_t direction;     // 0 selects address_a, anything else address_b
    int64_t setup_time;
    int64_t alert_time;
    int64_t connect_time;
    int64_t release_time;
    uint32_t duration;      // seconds
    char caller_number[33];
    char called_number[33];
    char address_a[65];
    char address_b[65];
    unsigned char reserved2[4];
    int32_t fee;
    char external_line[33];
    uint32_t service;
    char dialed_number[33];
    char FCI[128];

    void reset();         // all zero, version 5
    bool isValid() const; // false when caller and called number are both blank
};

// The process's one database, opened by CdrDbOpen and never closed.
extern Clocal_db *cdr_db;

void CdrDbOpen();
// Empties tbl_cdr, making it again (with its indexes) when it is gone.
void CdrDbDeleteAll();
// 0 stored, 1 the insert failed, 4 no record or not valid, 11 prepare failed.
int CdrDbInsert(const Ccdr_record *record);
// Fills record from the current row of a select of all tbl_cdr columns.
int CdrDbReadRow(Cdb_query *query, Ccdr_record *record);
