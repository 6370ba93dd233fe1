// Records built field by field for the tests, and every field a record
// carries, for comparisons that name the field that differs.
#pragma once

#include <cstddef>

#include "tallix/core/cdr_record.h"
#include "zub3/zub_str.h"

// Makes a record from a caller and a called number, lets a test fill further text fields through
// setText, and lists the fields once as a macro for code that must visit them. CDR_RECORD_FIELDS
// takes two macros from its user and puts nothing between their expansions, so each must form a
// complete statement by itself, as the two in sameRecord do.
inline Ccdr_record makeRecord(const char *caller, const char *called)
{
    // Declared without an initialiser, so reset() has to run before the copies: called after them,
    // it could undo the numbers just set.
    Ccdr_record r;
    r.reset();
    ZubCopyStr(r.caller_number, caller, sizeof r.caller_number - 1);
    ZubCopyStr(r.called_number, called, sizeof r.called_number - 1);
    return r;
}

// N is deduced from the array itself, so a plain char pointer does not compile here instead of
// giving a wrong size.
template <size_t N>
inline void setText(char (&field)[N], const char *text)
{
    // The limit leaves out the array's last byte, the place of the terminating null: a char[32]
    // field passes 31.
    ZubCopyStr(field, text, N - 1);
}

// NUMBER(field) for each number of a record, TEXT(field) for each text;
// the reserved bytes are left to the caller.
#define CDR_RECORD_FIELDS(NUMBER, TEXT)                                                                        \
    NUMBER(version)                                                                                           \
    NUMBER(flags)                                                                                             \
    NUMBER(direction)                                                                                         \
    NUMBER(setup_time)                                                                                        \
    NUMBER(alert_time)                                                                                        \
    NUMBER(connect_time)                                                                                      \
    NUMBER(release_time)                                                                                      \
    NUMBER(duration)                                                                                          \
    NUMBER(fee)                                                                                               \
    NUMBER(service)                                                                                           \
    TEXT(caller_number)                                                                                       \
    TEXT(called_number)                                                                                       \
    TEXT(dialed_number)                                                                                       \
    TEXT(external_line)                                                                                       \
    TEXT(address_a)                                                                                           \
    TEXT(address_b)                                                                                           \
    TEXT(FCI)
