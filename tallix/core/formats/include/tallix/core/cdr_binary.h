// Records of the server's binary .cdr files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Ccdr_record;

// Bytes of a record of this version: every version from 5 up has the
// longest layout.
size_t CdrBinaryRecordLength(uint32_t version);
// The same for the record whose first 4 bytes (its version) are at bytes.
size_t CdrBinaryRecordLengthAt(const unsigned char *bytes);

enum ECdrBinaryRead {
    CDR_BIN_END = 0,    // no byte left
    CDR_BIN_RECORD = 1, // a record, possibly cut short by the end of the file
    CDR_BIN_ERROR = -1, // the stream failed; the record in hand is not usable
};

// Reads the next record into record (reset first). A record cut short by
// the end of the file keeps the bytes that were read; the rest stay as
// reset. A text without its zero within the field keeps the field's first
// width - 1 bytes. With bytesRead, that is where the bytes the file gave
// for this record are counted: below CdrBinaryRecordLength(record->version)
// the record was cut short.
ECdrBinaryRead CdrReadBinaryRecord(FILE *file, Ccdr_record *record, size_t *bytesRead = nullptr);

// Fills record (reset first) from a record's bytes held in memory, size of
// them: what a reader that gathers the bytes itself has. Bytes missing
// below CdrBinaryRecordLength of its version read as zero, as in
// CdrReadBinaryRecord.
void CdrDecodeBinaryRecord(const unsigned char *bytes, size_t size, Ccdr_record *record);
