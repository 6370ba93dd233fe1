// Records from the test-file generator (tools/cdrgen), which shares no code
// with the viewer, as the viewer's own record type, and the check that the
// viewer read one back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdr_gen.h"
#include "cdr_test_record.h"
#include "cdr_write.h"
#include "tallix/core/cdr_record.h"

// Copies field by field because the two record types are declared independently, so their layouts
// need not match. A field added to the record needs a line here and one in expectSameRecord, or a
// difference in it goes unnoticed.
inline Ccdr_record viewerRecord(const Ccdr_gen_record &gen)
{
    Ccdr_record r;
    r.reset();
    r.version = gen.version;
    r.flags = gen.flags;
    // The array copies take their length from the viewer's field, so the generator's array must be
    // at least that long. They also carry over the bytes behind a text's terminator.
    std::memcpy(r.reserved1, gen.reserved1, sizeof r.reserved1);
    r.direction = gen.direction;
    r.setup_time = gen.setup_time;
    r.alert_time = gen.alert_time;
    r.connect_time = gen.connect_time;
    r.release_time = gen.release_time;
    r.duration = gen.duration;
    std::memcpy(r.caller_number, gen.caller_number, sizeof r.caller_number);
    std::memcpy(r.called_number, gen.called_number, sizeof r.called_number);
    std::memcpy(r.address_a, gen.address_a, sizeof r.address_a);
    std::memcpy(r.address_b, gen.address_b, sizeof r.address_b);
    std::memcpy(r.reserved2, gen.reserved2, sizeof r.reserved2);
    r.fee = gen.fee;
    std::memcpy(r.external_line, gen.external_line, sizeof r.external_line);
    r.service = gen.service;
    std::memcpy(r.dialed_number, gen.dialed_number, sizeof r.dialed_number);
    std::memcpy(r.FCI, gen.FCI, sizeof r.FCI);
    return r;
}

// Every field, so that a failure names the one that differs.
inline void expectSameRecord(const Ccdr_record &expected, const Ccdr_record &actual)
{
#define CDR_EXPECT_NUMBER(field) EXPECT_EQ(actual.field, expected.field) << #field;
#define CDR_EXPECT_TEXT(field) EXPECT_STREQ(actual.field, expected.field) << #field;
    CDR_RECORD_FIELDS(CDR_EXPECT_NUMBER, CDR_EXPECT_TEXT)
#undef CDR_EXPECT_NUMBER
#undef CDR_EXPECT_TEXT
    EXPECT_EQ(0, std::memcmp(actual.reserved1, expected.reserved1, sizeof actual.reserved1)) << "reserved1";
    EXPECT_EQ(0, std::memcmp(actual.reserved2, expected.reserved2, sizeof actual.reserved2)) << "reserved2";
}

// ---- whole generated files, as cdrgen writes them ----

// The options cdrgen runs with when given none but the versions.
inline Ccdr_gen_options generatorDefaults(std::vector<uint32_t> versions, uint32_t count)
{
    // Options not assigned here keep the values the type starts with.
    Ccdr_gen_options opt;
    opt.count = count;
    opt.versions = std::move(versions);
    opt.start = 1774742400; // 2026-03-29 00:00:00 UTC
    return opt;
}

// Builds the file in memory by encoding the records one after another, with nothing before or
// between them. A count of 0 gives an empty string.
inline std::string generatedBinary(const Ccdr_gen_options &opt)
{
    std::string bytes;
    // One buffer, sized for the longest record, serves the whole loop.
    unsigned char buf[CDRGEN_BIN_MAX_RECORD];
    Ccdr_gen_record rec;
    for (uint32_t i = 0; i < opt.count; ++i) {
        cdrGenRecord(opt, i, rec);
        // The encoder runs while the arguments are evaluated, so buf is filled before append reads
        // it. Its return value is the number of bytes to take, which lets records differ in
        // length.
        bytes.append(reinterpret_cast<const char *>(buf), cdrEncodeBin(rec, false, buf));
    }
    return bytes;
}

// Unlike the binary form, this starts with a header, so a count of 0 still gives the header text.
inline std::string generatedCsv(const Ccdr_gen_options &opt)
{
    std::string bytes = CDRGEN_CSV_HEADER;
    std::unique_ptr<Czub_tmp_str> timeText(new Czub_tmp_str); // too big for the stack
    char line[CDRGEN_CSV_MAX_LINE];
    Ccdr_gen_record rec;
    bool tooLong = false;
    for (uint32_t i = 0; i < opt.count; ++i) {
        cdrGenRecord(opt, i, rec);
        // As in the binary case, the encoder fills line before append copies it, and the returned
        // length decides how much is taken, so no terminator is needed.
        bytes.append(line, cdrEncodeCsv(rec, *timeText, line, &tooLong));
    }
    return bytes;
}
