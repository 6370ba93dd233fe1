// Generation of plausible call detail records for test and sample files.
//
// Kept apart from the viewer's own record type on purpose: files made here
// check the viewer's readers, so nothing of theirs may leak in.
#pragma once

#include <cstdint>
#include <vector>

// Presence flag bits as the call server writes them.
enum : uint32_t {
    CDRGEN_BIT_UNUSED_1 = 0x0001, // no meaning; some servers leave it set
    CDRGEN_DIRECTION = 0x0002,
    CDRGEN_SETUP_TIME = 0x0004,
    CDRGEN_ALERT_TIME = 0x0008,
    CDRGEN_CONNECT_TIME = 0x0010,
    CDRGEN_RELEASE_TIME = 0x0020,
    CDRGEN_CALLER_NUMBER = 0x0040,
    CDRGEN_CALLED_NUMBER = 0x0080,
    CDRGEN_ADDRESS_A = 0x0100,
    CDRGEN_ADDRESS_B = 0x0200,
    CDRGEN_BIT_UNUSED_400 = 0x0400, // no meaning either
    CDRGEN_EXTERNAL_LINE = 0x0800,
    CDRGEN_SERVICE = 0x1000,
    CDRGEN_DIALED_NUMBER = 0x2000,
};

// Direction codes of the call server. Values above these occur in real
// files too (the direction is one byte), so the generator uses a few.
enum : uint32_t {
    CDRGEN_DIR_OUTGOING = 0,
    CDRGEN_DIR_INCOMING = 1,
    CDRGEN_DIR_INTERNAL = 2,
    CDRGEN_DIR_TRANSIT = 3,
};

// One generated record, holding exactly what a file record of its version
// can carry: fields the version lacks are zero or empty and their flags
// clear, so a faithful reader gives this record back value for value.
struct Ccdr_gen_record {
    uint32_t version;
    uint32_t flags;
    unsigned char reserved1[8];
    uint32_t direction;     // 0 to 255
    uint32_t setup_time;    // seconds since 1970, as the file stores them
    uint32_t alert_time;
    uint32_t connect_time;
    uint32_t release_time;
    uint32_t duration;      // release - connect; 0 when never connected
    char caller_number[33];
    char called_number[33];
    char address_a[65];
    char address_b[65];
    unsigned char reserved2[4];
    int32_t fee;            // version 1 and later
    char external_line[33]; // version 2 and later
    uint32_t service;       // version 3 and later
    char dialed_number[33]; // version 4 and later
    char FCI[128];          // version 5 and later
};

// How the calls of a file spread over its hours and its numbers.
enum Ecdr_gen_profile : uint32_t {
    // A working day: few calls at night, busy hours in the morning and the
    // afternoon, hours of their own in the unanswered share and the talk
    // time, and a few numbers making most of the calls.
    CDRGEN_PROFILE_BUSINESS,
    // The same number of calls in every hour, every number drawn afresh:
    // the files the tests and benchmarks were measured on.
    CDRGEN_PROFILE_FLAT,
};

// One hour of a profile's day. The day's hours are counted from the start
// of the span, never from a time zone, so that binary files stay the same
// in every zone; the day repeats over longer spans.
struct Ccdr_gen_hour {
    uint32_t weight;             // calls set up in the hour, relative to the day's other hours
    uint32_t unansweredPerMille; // calls that never reach the talk stage
    uint32_t durationPerMille;   // talk time against the flat profile's
};

// Hour 0 to 23 of a profile's day.
const Ccdr_gen_hour &cdrGenHour(Ecdr_gen_profile profile, uint32_t hourOfDay);

struct Ccdr_gen_options {
    Ecdr_gen_profile profile = CDRGEN_PROFILE_BUSINESS;
    uint64_t seed = 1;
    uint32_t count = 0;
    // Versions to use; empty means version 5 only.
    std::vector<uint32_t> versions;
    bool randomVersions = false;     // else cycle through them in order
    uint32_t start = 0;              // earliest setup time
    uint32_t span = 86400;           // setup times lie in [start, start + span)
    uint32_t blankEvery = 0;         // every K-th record has no numbers; 0: none
    bool nastyFci = false;           // FCI may hold double quotes and commas
};

// Upper bound of release - setup over all generated calls; start + span +
// this must stay within 32 bits.
constexpr uint32_t CDRGEN_MAX_CALL_SECONDS = 6 * 3600;

// Fills rec with record number index (from 0) of the file the options
// describe. Each record depends only on the options and its index, so any
// record can be made again without the ones before it.
void cdrGenRecord(const Ccdr_gen_options &opt, uint32_t index, Ccdr_gen_record &rec);

// True when every K-th rule makes record index a blank one.
bool cdrGenIsBlankIndex(const Ccdr_gen_options &opt, uint32_t index);
