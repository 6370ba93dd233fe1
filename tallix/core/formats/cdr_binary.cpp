/*
 * Turns the fixed-layout binary form of a call record into a Ccdr_record, from a stream or from
 * bytes in memory. A record begins with its version, which alone decides its length, so the stream
 * reader takes the part shared by all versions first and then the rest. Both ways fill a local
 * buffer that decode spreads over a record reset beforehand.
 */
#include "tallix/core/cdr_binary.h"

#include <cstring>

#include "tallix/core/cdr_record.h"

namespace {

enum : size_t {
    FIXED_PART = 237, // what every version has
    LONGEST = 439,
};

// Built byte by byte, lowest first, so neither the host's byte order nor the odd offsets (17, 21)
// matter: 01 02 00 00 gives 513.
uint32_t u32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <size_t N>
void text(char (&field)[N], const unsigned char *p)
{
    static_assert(N > 1, "a text field holds at least its zero");
    std::memcpy(field, p, N);
    field[N - 1] = '\0';
}

// Reads up to n bytes; what the file does not hold is left zero, exactly as
// a reset record leaves the fields those bytes would have filled.
size_t readPart(FILE *file, unsigned char *buf, size_t n)
{
    const size_t got = std::fread(buf, 1, n, file);
    std::memset(buf + got, 0, n - got);
    return got;
}

// Fills a reset record from buf, a record's bytes zero-padded to LONGEST.
void decode(const unsigned char *buf, Ccdr_record *record)
{
    const uint32_t version = u32(buf);
    record->version = version;
    record->flags = u32(buf + 4);
    std::memcpy(record->reserved1, buf + 8, sizeof record->reserved1);
    record->direction = buf[16];
    record->setup_time = u32(buf + 17);
    record->alert_time = u32(buf + 21);
    record->connect_time = u32(buf + 25);
    record->release_time = u32(buf + 29);
    record->duration = u32(buf + 33);
    text(record->caller_number, buf + 37);
    text(record->called_number, buf + 70);
    text(record->address_a, buf + 103);
    text(record->address_b, buf + 168);
    std::memcpy(record->reserved2, buf + 233, sizeof record->reserved2);
    // Fields a version does not have keep their reset values; the zeroed
    // buffer gives exactly those.
    if (version >= 1)
        record->fee = static_cast<int32_t>(u32(buf + 237));
    if (version >= 2)
        text(record->external_line, buf + 241);
    if (version >= 3)
        record->service = u32(buf + 274);
    if (version >= 4)
        text(record->dialed_number, buf + 278);
    if (version >= 5)
        text(record->FCI, buf + 311);
}

} // namespace

size_t CdrBinaryRecordLength(uint32_t version)
{
    // Each length is the offset where the next version's field begins: version 1 adds the
    // four-byte fee at 237, hence 241. Versions from 5 on share LONGEST.
    static const size_t lengths[] = {237, 241, 274, 278, 311};
    return version < 5 ? lengths[version] : LONGEST;
}

size_t CdrBinaryRecordLengthAt(const unsigned char *bytes)
{
    return CdrBinaryRecordLength(u32(bytes));
}

ECdrBinaryRead CdrReadBinaryRecord(FILE *file, Ccdr_record *record, size_t *bytesRead)
{
    record->reset();
    unsigned char buf[LONGEST];

    size_t got = readPart(file, buf, FIXED_PART);
    if (bytesRead)
        *bytesRead = got;
    // Asked before the empty check, as a failed read can also give no bytes and would pass for the
    // end.
    if (std::ferror(file))
        return CDR_BIN_ERROR;
    if (got == 0)
        return CDR_BIN_END;

    const uint32_t version = u32(buf);
    const size_t length = CdrBinaryRecordLength(version);
    // A short first part means the file has ended, so the record is decoded from what came, zeros
    // for the rest. A whole one of version 3 needs 278 - 237 = 41 more bytes.
    if (got == FIXED_PART && length > FIXED_PART) {
        got += readPart(file, buf + FIXED_PART, length - FIXED_PART);
        if (bytesRead)
            *bytesRead = got;
        if (std::ferror(file))
            return CDR_BIN_ERROR;
    } else {
        std::memset(buf + FIXED_PART, 0, LONGEST - FIXED_PART);
    }

    decode(buf, record);
    return CDR_BIN_RECORD;
}

void CdrDecodeBinaryRecord(const unsigned char *bytes, size_t size, Ccdr_record *record)
{
    // Missing bytes count as zero, those beyond LONGEST are ignored.
    unsigned char buf[LONGEST] = {};
    std::memcpy(buf, bytes, size < LONGEST ? size : LONGEST);
    record->reset();
    decode(buf, record);
}
