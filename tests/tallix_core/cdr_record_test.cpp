// The record's display rules: which time text and which address a record
// shows, the same for the table, the store and the CSV file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tallix/core/cdr_record.h"

namespace {

// 2026-03-29 01:30:00 UTC, the night summer time starts in Berlin (the
// tests' zone): 03:30 local.
const int64_t kSetup = 1774747800;

Ccdr_record timedRecord()
{
    Ccdr_record r;
    r.reset();
    r.setup_time = kSetup;
    r.alert_time = kSetup + 5;
    r.connect_time = kSetup + 10;
    r.release_time = kSetup + 70;
    return r;
}

std::string timeText(const Ccdr_record &r, uint32_t flag)
{
    char out[CDR_TIME_TEXT_SIZE];
    std::memset(out, 'x', sizeof out);
    CdrTimeText(r, flag, out);
    return out;
}

TEST(CdrRecord, TimeTextFollowsItsOwnFlagOnly)
{
    struct Case {
        uint32_t flags;
        uint32_t asked;
        const char *expected;
    } const cases[] = {
        {CDRF_SETUP_TIME, CDRF_SETUP_TIME, "2026-03-29 03:30:00"},
        {CDRF_ALERT_TIME, CDRF_ALERT_TIME, "2026-03-29 03:30:05"},
        {CDRF_CONNECT_TIME, CDRF_CONNECT_TIME, "2026-03-29 03:30:10"},
        {CDRF_RELEASE_TIME, CDRF_RELEASE_TIME, "2026-03-29 03:31:10"},
        // Another time's flag does not make this one show.
        {CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME, CDRF_SETUP_TIME, ""},
        {CDRF_SETUP_TIME, CDRF_RELEASE_TIME, ""},
        {0, CDRF_CONNECT_TIME, ""},
        // A flag that names no time gives no text, whatever the record has.
        {0xFFFFFFFFu, CDRF_CALLER_NUMBER, ""},
    };
    for (const Case &c : cases) {
        Ccdr_record r = timedRecord();
        r.flags = c.flags;
        EXPECT_EQ(timeText(r, c.asked), c.expected) << "flags " << c.flags << ", asked " << c.asked;
    }
}

TEST(CdrRecord, TimeTextOfAnAmbiguousAndAnOutOfRangeTime)
{
    Ccdr_record r = timedRecord();
    r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME;
    // 2026-10-25 02:30 local comes twice in Berlin: the offset tells which.
    r.setup_time = 1792888200;
    EXPECT_EQ(timeText(r, CDRF_SETUP_TIME), "2026-10-25 02:30:00+0200");
    r.release_time = INT64_MAX;
    EXPECT_EQ(timeText(r, CDRF_RELEASE_TIME), "@9223372036854775807");
}

TEST(CdrRecord, AddressByFlags)
{
    struct Case {
        uint32_t flags;
        const char *expected;
    } const cases[] = {
        {CDRF_ADDRESS_A, "a-side"},
        {CDRF_ADDRESS_B, "b-side"},
        {CDRF_ADDRESS_A | CDRF_ADDRESS_B, "a-side"},
        {0, ""},
        {CDRF_DIRECTION | CDRF_SETUP_TIME, ""},
    };
    for (const Case &c : cases) {
        Ccdr_record r;
        r.reset();
        std::strcpy(r.address_a, "a-side");
        std::strcpy(r.address_b, "b-side");
        r.flags = c.flags;
        EXPECT_STREQ(CdrAddress(r), c.expected) << "flags " << c.flags;
    }
}

TEST(CdrRecord, ResetAndValidity)
{
    Ccdr_record r;
    std::memset(&r, 0x5A, sizeof r);
    r.reset();
    EXPECT_EQ(r.version, 5u);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_STREQ(r.caller_number, "");
    EXPECT_FALSE(r.isValid());

    std::strcpy(r.caller_number, " \t ");
    EXPECT_FALSE(r.isValid()) << "blank is no number";
    std::strcpy(r.called_number, "900");
    EXPECT_TRUE(r.isValid());
    r.called_number[0] = '\0';
    std::strcpy(r.caller_number, "0301");
    EXPECT_TRUE(r.isValid());
}

} // namespace
