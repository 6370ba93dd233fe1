// The made-up calls' CDR records: their bytes, the calls they describe, the
// day files they go to, the threads that write them and their rate.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "call_maker.h"
#include "call_record.h"
#include "call_traffic.h"
#include "cdr_day_file.h"
#include "scoped_zone.h"
#include "sim_calls.h"
#include "test_support.h"

// ostrand_tests is linked with --wrap=write: every write() that ostrand and
// these tests call comes here first (those of the C library and of the
// sanitizers' runtime do not), so that the writes into files can be
// counted.
std::atomic<bool> g_countFileWrites{false};
// Atomic, as is the switch above, because write() may be called from several threads at once. It
// goes up only while g_countFileWrites is on.
std::atomic<int> g_fileWrites{0};

// The linker's --wrap gives this name to the real write(). Calling plain write() inside the
// wrapper would come back to the wrapper without end.
extern "C" ssize_t __real_write(int fd, const void *buf, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n)
{
    struct stat st;
    // The switch is tested first, so that no fstat is made while counting is off. Pipes, sockets
    // and terminals are not regular files, so output sent there does not count.
    if (g_countFileWrites && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ++g_fileWrites;
    return __real_write(fd, buf, n);
}

namespace {

using Bytes = std::vector<unsigned char>;

Bytes encoded(const Ccall_record &call)
{
    // Not zeroed on purpose of the checks below: encode has to set all the bytes itself, reserved
    // ones and padding included, or stack garbage shows up in the comparisons.
    unsigned char out[CALL_RECORD_BYTES];
    call.encode(out);
    return Bytes(out, out + sizeof out);
}

uint32_t le32(const Bytes &b, size_t at)
{
    // Lowest byte first: 04 03 02 01 reads as 0x01020304. Each byte is widened to unsigned before
    // its shift, since a top byte of 0x80 or more would not fit a signed int. There is no bounds
    // check: at + 4 must lie within b.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The text of a field, and whether the rest of the field is all zeros
// after it (it must hold at least one).
std::string fieldText(const Bytes &b, size_t at, size_t width, bool *padded)
{
    const auto begin = b.begin() + static_cast<long>(at);
    const auto end = begin + static_cast<long>(width);
    // With no zero in the field, find gives end, and all_of over that empty range would be true;
    // the test for end is what makes a field without a terminator fail.
    const auto zero = std::find(begin, end, 0);
    *padded = zero != end && std::all_of(zero, end, [](unsigned char c) { return c == 0; });
    return std::string(begin, zero);
}

// A file that cannot be opened gives no bytes, so a missing file shows up in the callers as a size
// of 0. The stream buffer iterators take the bytes as they are, where formatted reading would skip
// those that look like white space.
Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a text field lies in the encoded record. The width counts the closing zero, so a field of
// 33 holds at most 32 characters.
struct TextField {
    size_t at, width;
    std::string text;
};

struct RecordCase {
    const char *name;
    Ccall_record call;
    // Expected both from flags() and in the encoded bytes at offset 4.
    uint32_t flags;
    std::vector<TextField> texts; // every text field of the layout
};

void PrintTo(const RecordCase &c, std::ostream *os)
{
    *os << c.name;
}

// An ordinary call with its times in order: connected at ...611 and released at ...700, which
// makes the duration of 89. The address of this outgoing call belongs in the field at 103, and the
// one at 168 stays empty; for the incoming call below it is the other way round.
RecordCase answeredOutgoing()
{
    RecordCase c{"AnsweredOutgoing", Ccall_record(), 0x39FE, {}};
    Ccall_record &r = c.call;
    r.direction = CALL_DIR_OUTGOING;
    r.setup_time = 1797465600;
    r.alert_time = 1797465602;
    r.connect_time = 1797465611;
    r.release_time = 1797465700;
    r.duration = 89;
    strcpy(r.caller_number, "0894520123");
    strcpy(r.called_number, "+441632960123");
    strcpy(r.address, "10.20.1.15:5060");
    r.fee = 10;
    strcpy(r.external_line, "SIP-Trunk-1");
    r.service = 1;
    strcpy(r.dialed_number, "000441632960123");
    strcpy(r.fci, "cause=16;codec=PCMA");
    c.texts = {{37, 33, "0894520123"}, {70, 33, "+441632960123"}, {103, 65, "10.20.1.15:5060"}, {168, 65, ""},
               {241, 33, "SIP-Trunk-1"}, {278, 33, "000441632960123"}, {311, 128, "cause=16;codec=PCMA"}};
    return c;
}

// Never alerted, the caller withheld, a negative fee, texts edge to edge.
RecordCase busyIncoming()
{
    RecordCase c{"BusyIncomingFullTexts", Ccall_record(), 0x3AA6, {}};
    Ccall_record &r = c.call;
    r.direction = CALL_DIR_INCOMING;
    // Four different bytes, so that a swapped order cannot go unseen. The release time below has
    // its top bit set, which would show a sign extension.
    r.setup_time = 0x01020304;
    r.release_time = 0xF1F2F3F4;
    memset(r.called_number, '7', sizeof r.called_number); // no zero of its own: cut to 32
    // One byte short of the array, so the closing zero is the one a new record already has there.
    // The 64 characters fill the field of 65 as far as a text may.
    memset(r.address, 'a', sizeof r.address - 1);
    r.fee = -2;
    strcpy(r.external_line, "ISDN-PRI-1");
    r.service = 0x0A0B0C0D;
    strcpy(r.dialed_number, "123");
    memset(r.fci, 'f', sizeof r.fci - 1);
    c.texts = {{37, 33, ""}, {70, 33, "77777777777777777777777777777777"}, {103, 65, ""},
               {168, 65, std::string(64, 'a')}, {241, 33, "ISDN-PRI-1"}, {278, 33, "123"},
               {311, 128, std::string(127, 'f')}};
    return c;
}

class OstrandCallRecordBytes : public ::testing::TestWithParam<RecordCase> {};

TEST_P(OstrandCallRecordBytes, EveryFieldAtItsOffset)
{
    const RecordCase &c = GetParam();
    const Bytes b = encoded(c.call);
    // Stops the test before the reads below, which do not check their offsets. The last text field
    // starts at 311 and is 128 wide, which ends at 439.
    ASSERT_EQ(b.size(), 439u);
    EXPECT_EQ(le32(b, 0), 5u);
    EXPECT_EQ(le32(b, 4), c.flags) << std::hex << le32(b, 4);
    EXPECT_EQ(c.call.flags(), c.flags);
    EXPECT_TRUE(std::all_of(b.begin() + 8, b.begin() + 16, [](unsigned char x) { return x == 0; })) << "reserved1";
    EXPECT_EQ(b[16], c.call.direction);
    EXPECT_EQ(le32(b, 17), c.call.setup_time);
    EXPECT_EQ(le32(b, 21), c.call.alert_time);
    EXPECT_EQ(le32(b, 25), c.call.connect_time);
    EXPECT_EQ(le32(b, 29), c.call.release_time);
    EXPECT_EQ(le32(b, 33), c.call.duration);
    EXPECT_TRUE(std::all_of(b.begin() + 233, b.begin() + 237, [](unsigned char x) { return x == 0; })) << "reserved2";
    // The fee is signed: -2 is stored as FE FF FF FF and must come back as -2, not as 4294967294.
    EXPECT_EQ(static_cast<int32_t>(le32(b, 237)), c.call.fee);
    EXPECT_EQ(le32(b, 274), c.call.service);
    for (const TextField &t : c.texts) {
        bool padded = false;
        EXPECT_EQ(fieldText(b, t.at, t.width, &padded), t.text) << "field at " << t.at;
        EXPECT_TRUE(padded) << "field at " << t.at << " not zero-padded";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, OstrandCallRecordBytes, ::testing::Values(answeredOutgoing(), busyIncoming()),
                         [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// Digits with at most one plus in front. An empty text and a lone "+" are refused, because at
// least one digit must follow.
bool isNumber(const char *text)
{
    const char *p = text[0] == '+' ? text + 1 : text;
    return *p != '\0' && strspn(p, "0123456789") == strlen(p);
}

TEST(OstrandCallMaker, CallsHaveTheirTimesInOrderAndLookLikeAServersCalls)
{
    // Channels enough for every call of the stream: what the calls look
    // like when none is refused for want of a channel.
    Ccall_channels channels(1000);
    Ccall_maker maker(42, channels);
    const uint32_t setup0 = 1797465600;
    int directions[4] = {};
    int answered = 0, rangOut = 0, neverAlerted = 0, withheld = 0, international = 0, national = 0, longCalls = 0;
    std::set<uint32_t> services;
    Ccall_record call;
    for (uint32_t i = 0; i < 20000; ++i) {
        const uint32_t setup = setup0 + i / 5;
        maker.next(setup, call);
        const uint32_t release = call.release_time;
        SCOPED_TRACE("call " + std::to_string(i) + ", set up " + std::to_string(setup));
        ASSERT_EQ(call.setup_time, setup);
        ASSERT_LE(call.setup_time, release);
        ASSERT_LT(call.direction, 4);
        ++directions[call.direction];
        if (call.connect_time) {
            ASSERT_NE(call.alert_time, 0u) << "answered without ringing";
            ASSERT_LE(call.setup_time, call.alert_time);
            ASSERT_LE(call.alert_time, call.connect_time);
            ASSERT_LE(call.connect_time, release);
            ASSERT_EQ(call.duration, release - call.connect_time);
            ++answered;
            longCalls += call.duration >= 300;
        } else {
            ASSERT_EQ(call.duration, 0u);
            if (call.alert_time) {
                ASSERT_LE(call.setup_time, call.alert_time);
                ASSERT_LE(call.alert_time, release);
                ++rangOut;
            } else {
                ++neverAlerted;
            }
        }
        ASSERT_TRUE(isNumber(call.called_number)) << call.called_number;
        if (call.caller_number[0]) {
            ASSERT_TRUE(isNumber(call.caller_number)) << call.caller_number;
        } else {
            ++withheld;
        }
        if (call.dialed_number[0]) {
            ASSERT_TRUE(isNumber(call.dialed_number)) << call.dialed_number;
        }
        for (const char *n : {call.caller_number, call.called_number}) {
            international += n[0] == '+' || strncmp(n, "00", 2) == 0;
            national += n[0] == '0' && n[1] != '0';
        }
        ASSERT_EQ(call.external_line[0] == '\0', call.direction == CALL_DIR_INTERNAL) << call.external_line;
        ASSERT_NE(call.address[0], '\0');
        ASSERT_NE(strstr(call.fci, "cause="), nullptr) << call.fci;
        ASSERT_GE(call.fee, 0);
        if (call.fee > 0) {
            ASSERT_TRUE(call.direction == CALL_DIR_OUTGOING && call.duration > 0);
        }
        services.insert(call.service);
    }
    for (int d = 0; d < 4; ++d)
        EXPECT_GT(directions[d], 200) << "direction " << d;
    EXPECT_GT(answered, 10000);
    EXPECT_GT(rangOut, 1000);
    EXPECT_GT(neverAlerted, 1000);
    EXPECT_GT(withheld, 50);
    EXPECT_GT(international, 1000);
    EXPECT_GT(national, 10000);
    EXPECT_GT(longCalls, 100);
    EXPECT_EQ(services, (std::set<uint32_t>{1, 2, 3}));
}

TEST(OstrandCallMaker, SameSeedSameCalls)
{
    Ccall_channels channelsA(30), channelsB(30), channelsOther(30);
    Ccall_maker a(7, channelsA), b(7, channelsB), other(8, channelsOther);
    Ccall_record ca, cb, co;
    int differ = 0;
    for (uint32_t i = 0; i < 100; ++i) {
        a.next(5000 + i, ca);
        b.next(5000 + i, cb);
        other.next(5000 + i, co);
        EXPECT_EQ(encoded(ca), encoded(cb)) << "call " << i;
        differ += encoded(ca) != encoded(co);
    }
    EXPECT_GT(differ, 90) << "another seed makes other calls";
}

// A server that stops ends the calls in progress: what came after is gone,
// the charge is that of the talk left.
TEST(OstrandCallMaker, ACallEndedEarlyKeepsWhatCameBefore)
{
    Ccall_record call;
    call.setup_time = 100;
    call.alert_time = 102;
    call.connect_time = 110;
    call.release_time = 400;
    call.duration = 290;
    strcpy(call.fci, "cause=19;codec=PCMA;channel=3;ref=1");
    struct Case {
        uint32_t end;
        int32_t fee; // of the whole call: 5 minutes
        uint32_t alert, connect, release, duration;
        int32_t feeLeft;
        const char *fci;
    } const cases[] = {
        {200, 5, 102, 110, 200, 90, 2, "cause=16;codec=PCMA;channel=3;ref=1"},
        {200, 25, 102, 110, 200, 90, 10, "cause=16;codec=PCMA;channel=3;ref=1"}, // five units a minute abroad
        {110, 5, 102, 110, 110, 0, 0, "cause=16;codec=PCMA;channel=3;ref=1"},
        {105, 5, 102, 0, 105, 0, 0, "cause=16;codec=PCMA;channel=3;ref=1"},
        {101, 5, 0, 0, 101, 0, 0, "cause=16;codec=PCMA;channel=3;ref=1"},
        {400, 5, 102, 110, 400, 290, 5, "cause=19;codec=PCMA;channel=3;ref=1"}, // over by then
        {99, 5, 102, 110, 400, 290, 5, "cause=19;codec=PCMA;channel=3;ref=1"},  // not begun
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("ended at " + std::to_string(c.end) + ", fee " + std::to_string(c.fee));
        Ccall_record ended = call;
        ended.fee = c.fee;
        Ccall_maker::endAt(c.end, ended);
        EXPECT_EQ(ended.setup_time, 100u);
        EXPECT_EQ(ended.alert_time, c.alert);
        EXPECT_EQ(ended.connect_time, c.connect);
        EXPECT_EQ(ended.release_time, c.release);
        EXPECT_EQ(ended.duration, c.duration);
        EXPECT_EQ(ended.fee, c.feeLeft);
        EXPECT_STREQ(ended.fci, c.fci);
    }
}

TEST(OstrandCallChannels, EachChannelOneCallAtATimeTheFirstFreeHunted)
{
    Ccall_channels two(2);
    const struct {
        uint32_t setup, release, channel;
    } calls[] = {
        {0, 10, 1},
        {5, 15, 2},
        {6, 20, 0},  // both busy
        {10, 12, 1}, // free from the release of its last call on
        {14, 16, 1},
        {15, 30, 2},
        {3, 5, 0},   // late, out of order: no channel takes it back
        {30, 30, 1},
        {30, 31, 1}, // a call without length holds nothing
    };
    for (const auto &c : calls)
        EXPECT_EQ(two.take(c.setup, c.release), c.channel) << c.setup << " to " << c.release;
    Ccall_channels none(0);
    EXPECT_EQ(none.take(0, 5), 1u) << "a server has a channel at least";
    EXPECT_EQ(none.take(4, 6), 0u);
}

// The calls' occupancies [setup, release): the most of them at one instant,
// a call ending at t and one starting at t not together.
int mostAtOnce(const std::vector<Ccall_record> &calls)
{
    std::vector<std::pair<uint32_t, int>> steps;
    for (const Ccall_record &c : calls) {
        if (c.release_time > c.setup_time) {
            steps.push_back({c.setup_time, 1});
            steps.push_back({c.release_time, -1});
        }
    }
    std::sort(steps.begin(), steps.end()); // -1 before +1 at the same time
    int now = 0, most = 0;
    for (const auto &s : steps)
        most = std::max(most, now += s.second);
    return most;
}

// The channel= of a call's FCI text; 0 without one.
uint32_t channelOf(const Ccall_record &call)
{
    const char *at = strstr(call.fci, "channel=");
    return at ? static_cast<uint32_t>(strtoul(at + 8, nullptr, 10)) : 0;
}

TEST(OstrandCallMaker, NeverMoreCallsAtOnceThanChannels)
{
    const uint32_t start = 1797465600;
    struct Case {
        const char *name;
        uint32_t callsPerMinute;
        bool full; // more calls than the channels carry: some are refused
    } const cases[] = {
        {"ten a second, the default", 600, true},
        {"three a minute", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ccall_channels channels(30);
        Ccall_maker maker(5, channels);
        std::vector<Ccall_record> calls(4000);
        for (uint32_t i = 0; i < calls.size(); ++i)
            maker.next(start + i * 60 / c.callsPerMinute, calls[i]);

        int refused = 0, carried = 0, answered = 0, longAnswered = 0;
        std::vector<uint32_t> channelFreeFrom(31, 0);
        for (const Ccall_record &call : calls) {
            const uint32_t channel = channelOf(call);
            if (channel == 0) {
                // Refused at once: no time, no ringing, no talk, no charge.
                ++refused;
                ASSERT_NE(strstr(call.fci, "cause=34;"), nullptr) << call.fci;
                ASSERT_EQ(call.setup_time, call.release_time);
                ASSERT_EQ(call.alert_time + call.connect_time + call.duration, 0u);
                ASSERT_EQ(call.fee, 0);
                continue;
            }
            // Each channel carries one call at a time.
            ASSERT_LE(channel, 30u) << call.fci;
            ASSERT_GE(call.setup_time, channelFreeFrom[channel]) << "channel " << channel;
            channelFreeFrom[channel] = call.release_time;
            ++carried;
            answered += call.duration > 0;
            longAnswered += call.duration >= 300;
        }
        const int most = mostAtOnce(calls);
        EXPECT_LE(most, 30);
        // The calls carried are answered as often as ever: refusing a call
        // does not depend on how long it would have been.
        EXPECT_GT(answered * 2, carried) << answered << " of " << carried;
        if (c.full) {
            EXPECT_EQ(most, 30) << "the channels are all busy at times";
            EXPECT_GT(refused, 3000);
            EXPECT_GT(longAnswered, 0);
        } else {
            // Within what the channels carry, every call is carried, as
            // long as ever: some talk for minutes.
            EXPECT_EQ(refused, 0);
            EXPECT_GT(longAnswered, 100);
        }
    }
}

// A call released at the given time, with a text to tell it apart.
Ccall_record callReleasedAt(uint32_t release, int n)
{
    // Setup and release are the same and nothing else but the number is filled in, so two calls of
    // one release time differ in their bytes only by n.
    Ccall_record call;
    call.setup_time = release;
    call.release_time = release;
    snprintf(call.called_number, sizeof call.called_number, "%d", n);
    return call;
}

struct DayCase {
    const char *tz;
    // In order of name, as the test sorts what it finds before comparing.
    std::vector<std::pair<std::string, int>> files; // name, records
};

void PrintTo(const DayCase &c, std::ostream *os)
{
    *os << c.tz;
}

class OstrandCdrDayFile : public ZoneTest<DayCase> {};

// 2026-12-16 23:59:59 and 2026-12-17 00:00:00 in Berlin, an hour before
// midnight in UTC: the files change where the local date does.
TEST_P(OstrandCdrDayFile, TheLocalDateOfTheReleaseNamesTheFile)
{
    const uint32_t berlinMidnight = 1797462000;
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    Ccdr_day_file file(tmp.path() + "/");
    // In Berlin these are 23:59:59, then 00:00:00, 00:59:59 and 01:00:00 of the next day: one
    // record and three. In UTC they are 22:59:59, 23:00:00 and 23:59:59, then 00:00:00: three and
    // one.
    const uint32_t times[] = {berlinMidnight - 1, berlinMidnight, berlinMidnight + 3599, berlinMidnight + 3600};
    std::vector<Bytes> written;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(file.append(callReleasedAt(times[i], i)), ERR_OK);
        written.push_back(encoded(callReleasedAt(times[i], i)));
    }
    std::vector<std::string> names = listDir(tmp.path());
    // The names are dates written year first, so their order is that of the days, and the files
    // joined in it give the records in the order they were appended.
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, int>> files;
    Bytes all;
    for (const std::string &name : names) {
        const Bytes b = fileBytes(tmp.path() + "/" + name);
        // Checked apart from the count below, whose division would round a cut record away.
        EXPECT_EQ(b.size() % CALL_RECORD_BYTES, 0u) << name;
        files.emplace_back(name, static_cast<int>(b.size() / CALL_RECORD_BYTES));
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(files, GetParam().files);
    Bytes expected;
    for (const Bytes &b : written)
        expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(all, expected) << "the records, in order, across the files";
}

INSTANTIATE_TEST_SUITE_P(Zones, OstrandCdrDayFile,
                         ::testing::Values(DayCase{"Europe/Berlin", {{"2026-12-16.cdr", 1}, {"2026-12-17.cdr", 3}}},
                                           DayCase{"UTC0", {{"2026-12-16.cdr", 3}, {"2026-12-17.cdr", 1}}}),
                         [](const ::testing::TestParamInfo<DayCase> &info) {
                             // The test name may hold only letters, digits and underscores, so the
                             // zone's own name with its slash cannot be used.
                             return std::string(info.param.tz[0] == 'E' ? "Berlin" : "Utc");
                         });

TEST(OstrandCdrDayFileWrite, OneWritePerRecord)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    Ccdr_day_file file(tmp.path() + "/");
    const uint32_t noon = 1797508800;
    for (int i = 0; i < 5; ++i) {
        g_fileWrites = 0;
        g_countFileWrites = true;
        const EerrNo appended = file.append(callReleasedAt(noon, i));
        // Off again before any check can leave the test, so that no other write to a file is
        // counted.
        g_countFileWrites = false;
        ASSERT_EQ(appended, ERR_OK);
        // The first append, which also creates the file, is held to the same count. A record split
        // over two writes could be left half written between them.
        EXPECT_EQ(g_fileWrites.load(), 1) << "record " << i;
    }
    EXPECT_EQ(fileBytes(tmp.path() + "/" + Ccdr_day_file::fileName(noon)).size(), 5 * CALL_RECORD_BYTES);
}

// Workers append at once: every record lands whole, none cut into another.
TEST(OstrandCdrDayFileWrite, RecordsOfManyThreadsStayWhole)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    Ccdr_day_file file(tmp.path() + "/");
    const uint32_t noon = 1797508800;
    const int kThreads = 8, kEach = 200;
    std::set<Bytes> expected;
    for (int i = 0; i < kThreads * kEach; ++i)
        expected.insert(encoded(callReleasedAt(noon, i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&file, t] {
            for (int i = 0; i < kEach; ++i)
                file.append(callReleasedAt(noon, t * kEach + i));
        });
    }
    for (std::thread &t : threads)
        t.join();
    const Bytes b = fileBytes(tmp.path() + "/" + Ccdr_day_file::fileName(noon));
    // The size has to be checked too, as a set would hide a record written twice. It also shows an
    // append that failed, since the threads drop its result, and it keeps the slices below within
    // b.
    ASSERT_EQ(b.size(), expected.size() * CALL_RECORD_BYTES);
    std::set<Bytes> found;
    for (size_t at = 0; at < b.size(); at += CALL_RECORD_BYTES)
        found.insert(Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + CALL_RECORD_BYTES)));
    // Sets, because the order in which the threads get their turn is not fixed.
    EXPECT_EQ(found, expected);
}

TEST(OstrandCdrDayFileWrite, FailuresSayWhereAndLeaveWholeRecords)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    const uint32_t noon = 1797508800;
    std::string why;
    Ccdr_day_file missing(tmp.path() + "/no_such_dir/");
    EXPECT_NE(missing.append(callReleasedAt(noon, 1), &why), ERR_OK);
    EXPECT_NE(why.find(tmp.path() + "/no_such_dir/" + Ccdr_day_file::fileName(noon)), std::string::npos) << why;

    // A file size limit stands in for a full disk: the third record fits
    // only in part, and must not stay behind in part.
    Ccdr_day_file file(tmp.path() + "/");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Without this, going over the limit would end the whole process by signal instead of making
    // write() fail. It is set before the limit is lowered and put back after the limit is raised.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Room for 878 bytes and 100 more, while the third record would need 1317. Only the soft limit
    // is lowered, because a process without privileges may raise that one again.
    small.rlim_cur = 2 * CALL_RECORD_BYTES + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Collected first and checked after the limit is lifted: it holds for the whole process, and
    // an ASSERT leaving in between would pass it on to later tests.
    EerrNo results[4];
    for (int i = 0; i < 4; ++i)
        results[i] = file.append(callReleasedAt(noon, i), &why);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(results[0], ERR_OK);
    EXPECT_EQ(results[1], ERR_OK);
    EXPECT_NE(results[2], ERR_OK);
    // The fourth meets the same limit: with the third one's part gone, the file again has only 100
    // bytes of room.
    EXPECT_NE(results[3], ERR_OK);
    EXPECT_EQ(fileBytes(tmp.path() + "/" + Ccdr_day_file::fileName(noon)).size(), 2 * CALL_RECORD_BYTES);
    // Room again: the next record follows the whole ones.
    ASSERT_EQ(file.append(callReleasedAt(noon, 4)), ERR_OK);
    EXPECT_EQ(fileBytes(tmp.path() + "/" + Ccdr_day_file::fileName(noon)).size(), 3 * CALL_RECORD_BYTES);
}

// Adds up all the files in the directory, since a run across midnight writes two. The directory
// must end in a slash. A total that is not a whole number of records gives -1, which no count of
// calls can equal.
long long recordsIn(const std::string &dir)
{
    long long bytes = 0;
    for (const std::string &name : listDir(dir)) {
        struct stat st;
        if (stat((dir + name).c_str(), &st) == 0)
            bytes += st.st_size;
    }
    return bytes % CALL_RECORD_BYTES == 0 ? bytes / static_cast<long long>(CALL_RECORD_BYTES) : -1;
}

TEST(OstrandSimCalls, EndsTheCallsOfItsRateAndStopsAtOnce)
{
    using Clock = std::chrono::steady_clock;
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    const std::string dir = tmp.path() + "/";
    {
        Csim_calls calls;
        // Forty calls a second are 25 ms apart over all three threads together, so call 60 is due
        // at 1500 ms. The lower bound of 55 below leaves some room for a slow machine.
        ASSERT_EQ(calls.start(3, 40, 30, dir), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long long written = calls.stop();
        // Calls 0 to 60 are due within 1.5 s; the last may just miss it.
        EXPECT_GE(written, 55);
        EXPECT_LE(written, 61);
        EXPECT_EQ(calls.failed(), 0);
        // Looked at before the next block, which writes into the same directory. The files must
        // already hold all that stop() reports.
        EXPECT_EQ(recordsIn(dir), written);
    }
    {
        // One call a second over four threads: each sleeps four seconds
        // between its calls, and must still stop at once.
        Csim_calls calls;
        ASSERT_EQ(calls.start(4, 1, 30, dir), 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Clock::time_point asked = Clock::now();
        EXPECT_EQ(calls.stop(), 1) << "the first call is due at the start";
        // The next call is due one second after the start, about 800 ms after stop() is asked. A
        // stop that waited for it would take longer than the 500 ms allowed.
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500));
    }
}

// The threads' calls share the server's channels: never more at once in the
// day files than there are channels, however many calls end a second.
TEST(OstrandSimCalls, CallsOfEveryThreadShareTheChannels)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    const std::string dir = tmp.path() + "/";
    Csim_calls sim;
    ASSERT_EQ(sim.start(3, 200, 4, dir), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const long long written = sim.stop();
    ASSERT_GT(written, 8) << "more calls than channels";
    std::vector<Ccall_record> calls;
    for (const std::string &name : listDir(dir)) {
        const Bytes bytes = fileBytes(dir + name);
        for (size_t at = 0; at + CALL_RECORD_BYTES <= bytes.size(); at += CALL_RECORD_BYTES) {
            const Bytes record(bytes.begin() + static_cast<long>(at),
                               bytes.begin() + static_cast<long>(at + CALL_RECORD_BYTES));
            Ccall_record call;
            call.setup_time = le32(record, 17);
            call.release_time = le32(record, 29);
            calls.push_back(call);
        }
    }
    ASSERT_EQ(static_cast<long long>(calls.size()), written);
    EXPECT_LE(mostAtOnce(calls), 4);
}

TEST(OstrandSimCalls, RateOnlyAWholeNumberInRangeElseTheDefault)
{
    struct Case {
        const char *value; // null: unset
        int perSecond;
    } const cases[] = {
        {nullptr, 10}, {"", 10},     {"1", 1},      {"25", 25},  {"1000", 1000}, {"1001", 10}, {"0", 10},
        {"-5", 10},    {"+5", 10},   {" 5", 10},    {"5 ", 10},  {"5x", 10},     {"0x10", 10}, {"007", 7},
        {"99999999999999999999", 10},
    };
    for (const Case &c : cases) {
        // The null has to be caught here, as a std::string cannot be made from it.
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
        ScopedEnv env("VELMORA_SIM_CALLS_PER_SECOND", c.value);
        EXPECT_EQ(OstrandSimCallsPerSecond(), c.perSecond);
    }
}

} // namespace
