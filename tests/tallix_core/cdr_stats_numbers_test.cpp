// The busiest numbers past the numbers' memory limit: counted on in
// temporary files, they must come out exactly as counted in memory, checked
// against counts kept in a map; the files are private, gone at once, and a
// failure to write them is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "scratch_dir.h"
#include "tallix/core/cdr_stats.h"
#include "test_env.h"
#include "zub3/zub_str.h"

namespace {

struct Call {
    std::string caller;
    std::string called;
    uint32_t duration;
};

// A number seen `times` times among the calls.
struct Busy {
    std::string number;
    int times;
};

struct NumbersCase {
    const char *name;
    size_t budget;       // 0: the builder's own
    bool spills;         // whether the limit is passed
    int onceNumbers;     // numbers of one call each, beside the busy ones
    int length;          // of those numbers: 1 to 32
    std::vector<Busy> busy;
};

std::ostream &operator<<(std::ostream &out, const NumbersCase &c)
{
    return out << c.name;
}

// A number of the given length (at most 32) made of n, its last character
// telling n apart too, so that numbers alike but for their end are met.
std::string numberOf(int n, int length)
{
    std::string digits = std::to_string(n);
    std::string number = digits + std::string(32, static_cast<char>('a' + n % 26));
    number.resize(static_cast<size_t>(std::max(length, static_cast<int>(digits.size()))));
    return number;
}

// The calls of a case: each busy number its times, then the numbers of one
// call, as callers; the called numbers are the same ones with a 9 before
// them (those of the field's full 32 characters backwards), in another
// order.
std::vector<Call> callsOf(const NumbersCase &c, uint64_t seed)
{
    std::vector<std::string> callers;
    for (const Busy &b : c.busy)
        callers.insert(callers.end(), static_cast<size_t>(b.times), b.number);
    for (int n = 0; n < c.onceNumbers; ++n)
        callers.push_back(numberOf(n, c.length));
    std::mt19937_64 rng(seed);
    std::vector<std::string> called;
    for (const std::string &caller : callers)
        called.push_back(caller.find_first_not_of(' ') == std::string::npos ? caller
                         : caller.size() < 32                              ? "9" + caller
                                                                           : std::string(caller.rbegin(), caller.rend()));
    std::shuffle(callers.begin(), callers.end(), rng);
    std::shuffle(called.begin(), called.end(), rng);
    std::vector<Call> calls;
    for (size_t i = 0; i < callers.size(); ++i)
        calls.push_back({callers[i], called[i], static_cast<uint32_t>(rng() % 3 == 0 ? 0 : rng() % 700)});
    return calls;
}

Ccdr_record recordOf(const Call &call)
{
    Ccdr_record r;
    r.reset();
    ZubCopyStr(r.caller_number, call.caller.c_str(), sizeof r.caller_number - 1);
    ZubCopyStr(r.called_number, call.called.c_str(), sizeof r.called_number - 1);
    r.duration = call.duration;
    return r;
}

// "number|calls|answered|talk seconds" of the busiest, most calls first,
// equal ones by number, counted in a map; blank numbers are nobody's.
std::vector<std::string> expectedTop(const std::vector<Call> &calls, std::string Call::*which)
{
    struct Counts {
        int64_t calls = 0, answered = 0, talk = 0;
    };
    std::map<std::string, Counts> counts;
    for (const Call &call : calls) {
        const std::string &number = call.*which;
        if (number.find_first_not_of(' ') == std::string::npos)
            continue;
        Counts &c = counts[number];
        ++c.calls;
        c.answered += call.duration > 0;
        c.talk += call.duration;
    }
    std::vector<std::pair<int64_t, std::string>> order;
    for (const auto &entry : counts)
        order.push_back({-entry.second.calls, entry.first});
    std::sort(order.begin(), order.end());
    std::vector<std::string> rows;
    for (size_t i = 0; i < order.size() && i < kCdrStatsTopNumbers; ++i) {
        const Counts &c = counts[order[i].second];
        rows.push_back(order[i].second + "|" + std::to_string(c.calls) + "|" + std::to_string(c.answered) + "|" +
                       std::to_string(c.talk));
    }
    return rows;
}

std::vector<std::string> rowsOf(const std::vector<Ccdr_number_stats> &top)
{
    std::vector<std::string> rows;
    for (const Ccdr_number_stats &n : top)
        rows.push_back(n.number + "|" + std::to_string(n.counts.calls) + "|" + std::to_string(n.counts.answered) +
                       "|" + std::to_string(n.counts.talkSeconds));
    return rows;
}

std::vector<Busy> numbered(const char *prefix, int from, int count, int times)
{
    std::vector<Busy> busy;
    // Given from the highest down, so that the order found is not the
    // order wanted.
    for (int n = from + count - 1; n >= from; --n)
        busy.push_back({prefix + std::to_string(n), times});
    return busy;
}

std::vector<Busy> joined(std::vector<std::vector<Busy>> parts)
{
    std::vector<Busy> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const size_t kTiny = 16 << 10;

const NumbersCase kCases[] = {
    {"under_the_limit_nothing_spills", 0, false, 3000, 10, numbered("0301", 0, 12, 3)},
    // Seven numbers above the cut, then six of 3 calls for the last three
    // places: the lowest three numbers of them are kept.
    {"ties_at_the_cut_off", kTiny, true, 4000, 11,
     joined({numbered("0302", 0, 7, 4), numbered("0303", 0, 6, 3), numbered("0304", 0, 40, 2)})},
    {"numbers_longer_than_an_entry_holds", kTiny, true, 4000, 32,
     joined({{{"+4930123456789012345678901234567", 5}, {"+4930123456789012345678901234566", 5}},
             numbered("0049301234567890123", 0, 12, 3)})},
    // Blank callers are the most frequent calls and still nobody's.
    {"blank_numbers", kTiny, true, 3000, 9,
     joined({{{"", 60}, {" ", 40}, {"   ", 30}}, numbered("0305", 0, 11, 2)})},
    // So small a limit that a file holds more than it and is split again.
    {"files_split_again", 1, true, 30000, 12, joined({numbered("0306", 0, 5, 3), numbered("0307", 0, 9, 2)})},
};

class BusiestNumbers : public testing::TestWithParam<NumbersCase> {};

TEST_P(BusiestNumbers, AgreeWithAMapAndWithTheCountInMemory)
{
    const NumbersCase &c = GetParam();
    const std::vector<Call> calls = callsOf(c, 11);
    Ccdr_stats_builder limited;
    if (c.budget)
        limited.limitNumberMemory(c.budget);
    Ccdr_stats_builder inMemory;
    for (const Call &call : calls) {
        limited.add(recordOf(call));
        inMemory.add(recordOf(call));
    }
    EXPECT_EQ(limited.numbersSpilled(), c.spills);
    EXPECT_FALSE(inMemory.numbersSpilled());
    const Ccdr_stats stats = limited.finish();
    EXPECT_EQ(limited.error(), "");
    const Ccdr_stats reference = inMemory.finish();

    const std::vector<std::string> callers = expectedTop(calls, &Call::caller);
    const std::vector<std::string> called = expectedTop(calls, &Call::called);
    ASSERT_EQ(callers.size(), kCdrStatsTopNumbers);
    EXPECT_EQ(rowsOf(stats.topCallers), callers);
    EXPECT_EQ(rowsOf(stats.topCalled), called);
    EXPECT_EQ(rowsOf(reference.topCallers), callers);
    EXPECT_EQ(rowsOf(reference.topCalled), called);
    EXPECT_EQ(stats.total.calls, static_cast<int64_t>(calls.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, BusiestNumbers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NumbersCase> &info) { return std::string(info.param.name); });

// Numbers of one call each, enough to pass a tiny limit many times over.
void addOnceNumbers(Ccdr_stats_builder &builder, int count)
{
    for (int n = 0; n < count; ++n)
        builder.add(recordOf({numberOf(n, 12), numberOf(n, 14), 5}));
}

#ifdef __linux__
// The descriptors of this process open on files under dir, gone or not.
std::vector<int> descriptorsUnder(const std::string &dir)
{
    std::vector<int> found;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return found;
    while (const dirent *entry = readdir(fds)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind(dir + "/", 0) == 0)
            found.push_back(std::atoi(entry->d_name));
    }
    closedir(fds);
    return found;
}

TEST(BusiestNumbersFiles, AreInTmpdirPrivateAndGoneAtOnce)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    Ccdr_stats_builder builder;
    builder.limitNumberMemory(kTiny);
    addOnceNumbers(builder, 5000);
    ASSERT_TRUE(builder.numbersSpilled());

    const std::vector<int> open = descriptorsUnder(dir.path());
    EXPECT_GT(open.size(), 1u); // several files by number
    for (int fd : open) {
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u); // no name left in the folder
    }
    EXPECT_TRUE(dir.names().empty());

    const Ccdr_stats stats = builder.finish();
    EXPECT_EQ(builder.error(), "");
    EXPECT_EQ(stats.topCallers.size(), kCdrStatsTopNumbers);
    EXPECT_TRUE(descriptorsUnder(dir.path()).empty());
}

TEST(BusiestNumbersFiles, AWriteThatFailsIsToldAndTheOtherFiguresStay)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    // Files may not grow past 4 KiB: a write beyond fails (EFBIG) instead
    // of ending the process.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    Ccdr_stats_builder builder;
    builder.limitNumberMemory(kTiny);
    addOnceNumbers(builder, 40000);
    const Ccdr_stats stats = builder.finish();

    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_NE(builder.error().find("cannot write a temporary file in " + dir.path()), std::string::npos)
        << builder.error();
    EXPECT_TRUE(stats.topCallers.empty());
    EXPECT_TRUE(stats.topCalled.empty());
    EXPECT_EQ(stats.total.calls, 40000);
    EXPECT_EQ(stats.total.talkSeconds, 200000);
}
#endif

TEST(BusiestNumbersFiles, AFolderThatCannotHoldThemIsTold)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string missing = dir.path() + "/missing";
    ScopedEnv tmpdir("TMPDIR", missing.c_str());
    Ccdr_stats_builder builder;
    builder.limitNumberMemory(kTiny);
    addOnceNumbers(builder, 5000);
    const Ccdr_stats stats = builder.finish();
    EXPECT_NE(builder.error().find("cannot make a temporary file in " + missing), std::string::npos)
        << builder.error();
    EXPECT_TRUE(stats.topCallers.empty());
    EXPECT_EQ(stats.total.calls, 5000);
}

} // namespace
