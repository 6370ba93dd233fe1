// The call detail record, and how its values read as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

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

// Room for any time's text, its zero included.
enum { CDR_TIME_TEXT_SIZE = ZUB_DATE_TIME_SIZE };

// The text the table, the store and the CSV file show for one of the
// record's times, chosen by its flag (CDRF_SETUP_TIME ... CDRF_RELEASE_TIME):
// its date-time text when the record has that flag, else empty text.
void CdrTimeText(const Ccdr_record &record, uint32_t timeFlag, char (&out)[CDR_TIME_TEXT_SIZE]);

// A time as the table writes it (ZubFormatDateTime), for figures and
// reports that name an hour or a period.
std::string CdrDateTimeText(int64_t time);

// What a time's text held.
enum ECdrTimeText {
    CDR_TIME_BLANK,    // no time
    CDR_TIME_READ,     // a date-time
    CDR_TIME_NOT_READ, // something else, read as 0: 1970
};
// A time from its text: the form CdrTimeText writes (the store's, the CSV
// format's), or one that spreadsheets and scripts write for the same
// instant: "YYYY-MM-DD HH:MM[:SS[.fraction]]", with "/" for "-" or "T" for
// the blank, with or without an offset ("Z", "+hh", "+hhmm", "+hh:mm").
// A time without an offset is local, as in the own form.
ECdrTimeText CdrReadTimeText(const char *text, int64_t &time);
// The same, for those that only ask whether there is a time: false for
// blank text; true otherwise, with 0 for a text that is no date-time.
bool CdrTimeFromText(const char *text, int64_t &time);

// A text (null: empty) into one of the record's text fields, cut to fit
// with room for its zero.
template <size_t N>
void CdrCopyField(char (&field)[N], const char *text)
{
    ZubCopyStr(field, text, N - 1);
}

// The one address the record shows: address_a under its flag, else
// address_b under its flag, else empty text.
const char *CdrAddress(const Ccdr_record &record);
