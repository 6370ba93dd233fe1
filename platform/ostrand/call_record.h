// Inside ostrand: one call as the server records it when the call ends, and
// its binary form in the day's CDR file.
//
// The platform layer keeps its own writer: it must not depend on the viewer
// that reads these files.
#pragma once

#include <cstddef>
#include <cstdint>

// The layout the server writes: version 5, the longest, 439 bytes,
// little-endian, fields back to back.
enum : uint32_t { CALL_RECORD_VERSION = 5 };
enum : size_t { CALL_RECORD_BYTES = 439 };

// Direction codes; 0 keeps its address in the record's first address field,
// every other code in the second.
enum : uint8_t {
    CALL_DIR_OUTGOING = 0,
    CALL_DIR_INCOMING = 1,
    CALL_DIR_INTERNAL = 2,
    CALL_DIR_TRANSIT = 3,
};

// Texts are cut to their field, with room for the zero. A time of 0, a
// number of 0 and an empty text are absent: encode clears their flags.
struct Ccall_record {
    uint8_t direction = CALL_DIR_OUTGOING;
    uint32_t setup_time = 0; // seconds since 1970
    uint32_t alert_time = 0;
    uint32_t connect_time = 0;
    uint32_t release_time = 0;
    uint32_t duration = 0; // seconds from connect to release
    char caller_number[33] = {};
    char called_number[33] = {};
    char address[65] = {}; // of the far end, "host:port"
    int32_t fee = 0;
    char external_line[33] = {};
    uint32_t service = 0;
    char dialed_number[33] = {};
    char fci[128] = {};

    // The presence flags the record's content gives.
    uint32_t flags() const;
    // The record's bytes as the file holds them; texts zero-padded.
    void encode(unsigned char (&out)[CALL_RECORD_BYTES]) const;
};
