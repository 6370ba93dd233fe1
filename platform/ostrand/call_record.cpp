/*
 * Turns one call into its fixed-size binary record. encode clears the whole buffer, then writes
 * the fields at their byte offsets, so whatever it leaves out stays zero. flags derives the
 * presence bits from the same members, and encode stores them near the front of the record, so the
 * two must agree on what is present.
 */
#include "call_record.h"

#include <cstring>

namespace {

const uint32_t FLAG_DIRECTION = 0x0002;
const uint32_t FLAG_SETUP_TIME = 0x0004;
const uint32_t FLAG_ALERT_TIME = 0x0008;
const uint32_t FLAG_CONNECT_TIME = 0x0010;
const uint32_t FLAG_RELEASE_TIME = 0x0020;
const uint32_t FLAG_CALLER_NUMBER = 0x0040;
const uint32_t FLAG_CALLED_NUMBER = 0x0080;
const uint32_t FLAG_ADDRESS_A = 0x0100;
const uint32_t FLAG_ADDRESS_B = 0x0200;
const uint32_t FLAG_EXTERNAL_LINE = 0x0800;
const uint32_t FLAG_SERVICE = 0x1000;
const uint32_t FLAG_DIALED_NUMBER = 0x2000;

// Byte offsets of the fields.
enum : size_t {
    AT_VERSION = 0, AT_FLAGS = 4, AT_DIRECTION = 16, AT_SETUP = 17, AT_ALERT = 21, AT_CONNECT = 25,
    AT_RELEASE = 29, AT_DURATION = 33, AT_CALLER = 37, AT_CALLED = 70, AT_ADDRESS_A = 103, AT_ADDRESS_B = 168,
    AT_FEE = 237, AT_EXTERNAL_LINE = 241, AT_SERVICE = 274, AT_DIALED = 278, AT_FCI = 311,
};

void putU32(unsigned char *out, size_t at, uint32_t value)
{
    // Shifting out the low byte first gives the same little-endian bytes on every host: version 5
    // becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The field keeps its last byte for the zero, even for a text that fills
// the array edge to edge.
template <size_t N>
void putText(unsigned char *out, size_t at, const char (&text)[N])
{
    // The terminator is not copied: it is the zero left by encode's memset, so the buffer must be
    // cleared first.
    std::memcpy(out + at, text, strnlen(text, N - 1));
}

bool hasText(const char *text)
{
    return text[0] != '\0';
}

} // namespace

uint32_t Ccall_record::flags() const
{
    // Direction has no absent value, as 0 means outgoing, so its bit is always set. An incoming
    // call with just a setup time, release time and called number gives 0x0002 + 0x0004 + 0x0020 +
    // 0x0080 = 0x00A6.
    uint32_t f = FLAG_DIRECTION;
    f |= setup_time ? FLAG_SETUP_TIME : 0;
    f |= alert_time ? FLAG_ALERT_TIME : 0;
    f |= connect_time ? FLAG_CONNECT_TIME : 0;
    f |= release_time ? FLAG_RELEASE_TIME : 0;
    f |= hasText(caller_number) ? FLAG_CALLER_NUMBER : 0;
    f |= hasText(called_number) ? FLAG_CALLED_NUMBER : 0;
    if (hasText(address))
        f |= direction == CALL_DIR_OUTGOING ? FLAG_ADDRESS_A : FLAG_ADDRESS_B;
    f |= hasText(external_line) ? FLAG_EXTERNAL_LINE : 0;
    f |= service ? FLAG_SERVICE : 0;
    f |= hasText(dialed_number) ? FLAG_DIALED_NUMBER : 0;
    return f;
}

void Ccall_record::encode(unsigned char (&out)[CALL_RECORD_BYTES]) const
{
    std::memset(out, 0, sizeof out);
    putU32(out, AT_VERSION, CALL_RECORD_VERSION);
    putU32(out, AT_FLAGS, flags());
    out[AT_DIRECTION] = direction;
    putU32(out, AT_SETUP, setup_time);
    putU32(out, AT_ALERT, alert_time);
    putU32(out, AT_CONNECT, connect_time);
    putU32(out, AT_RELEASE, release_time);
    putU32(out, AT_DURATION, duration);
    putText(out, AT_CALLER, caller_number);
    putText(out, AT_CALLED, called_number);
    // Must choose the same slot as flags does, or the flag would announce an empty field.
    putText(out, direction == CALL_DIR_OUTGOING ? AT_ADDRESS_A : AT_ADDRESS_B, address);
    putU32(out, AT_FEE, static_cast<uint32_t>(fee));
    putText(out, AT_EXTERNAL_LINE, external_line);
    putU32(out, AT_SERVICE, service);
    putText(out, AT_DIALED, dialed_number);
    putText(out, AT_FCI, fci);
}
