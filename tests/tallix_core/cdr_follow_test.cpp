// Following a growing CDR file: the generator's files arriving in pieces
// of every size give, poll by poll, exactly the whole records written so
// far, and in the end what reading the file at once gives, report
// included; a file cut short, replaced, moved away or deleted meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generated_records.h"
#include "scratch_dir.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_record.h"

namespace {

using std::chrono::milliseconds;

bool appendBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Keeps what a follower or a whole-file reading gives.
struct Collected {
    std::vector<Ccdr_record> records;
    Ccdr_read_hooks hooks()
    {
        Ccdr_read_hooks h;
        h.onRecord = [this](const Ccdr_record &r) { records.push_back(r); };
        return h;
    }
};

// The bytes after which each whole record or line of a file ends, the
// CSV header's line not counted.
std::vector<size_t> recordEnds(const std::string &bytes, bool csv)
{
    std::vector<size_t> ends;
    if (!csv) {
        for (size_t at = 0; at + 4 <= bytes.size();) {
            at += CdrBinaryRecordLengthAt(reinterpret_cast<const unsigned char *>(bytes.data()) + at);
            if (at <= bytes.size())
                ends.push_back(at);
        }
        return ends;
    }
    const bool lf = bytes.find("\r\n") == std::string::npos;
    const std::string end = lf ? "\n" : "\r\n";
    for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + end.size()))
        ends.push_back(at + end.size());
    if (!ends.empty())
        ends.erase(ends.begin()); // the header
    return ends;
}

std::string withoutCr(const std::string &crlf)
{
    std::string lf;
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf += crlf[i];
    }
    return lf;
}

struct GrowingFile {
    const char *name;
    std::string bytes;
};

std::vector<GrowingFile> growingFiles()
{
    Ccdr_gen_options opt = generatorDefaults({0, 1, 2, 3, 4, 5}, 24);
    opt.nastyFci = true; // quotes, commas and LF inside the FCI text
    const std::string csv = generatedCsv(opt);
    std::string cut = generatedBinary(opt);
    cut.resize(cut.size() - 100);
    return {
        {"day.cdr", generatedBinary(opt)},
        {"day.csv", csv},
        {"lf.csv", withoutCr(csv)},
        {"cut.cdr", cut}, // what waits at the end is in the report as a record cut short
        {"tail.csv", csv + "0,\"0301\""},
    };
}

class CdrFollowPieces : public testing::TestWithParam<GrowingFile> {};

// Pieces of every size up to a longest record and more cut every field of
// every record at some poll. After each poll exactly the records whose
// last byte was written have come.
TEST_P(CdrFollowPieces, GivesWholeRecordsAsTheyArriveAndAtTheEndWhatTheWholeFileGives)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const GrowingFile &f = GetParam();
    const bool csv = CdrFileKind(f.name) == CDR_FILE_CSV;
    const std::vector<size_t> ends = recordEnds(f.bytes, csv);
    const std::string path = dir.file(f.name);

    Collected whole;
    Ccdr_read_report wholeReport;
    ASSERT_TRUE(writeBytes(path, f.bytes));
    ASSERT_EQ(CdrReadFile(path.c_str(), whole.hooks(), wholeReport), CDR_READ_DONE);
    ASSERT_GE(whole.records.size(), 20u);

    // Every size up to 450; under Wine a poll costs a hundred times as much,
    // so there the sizes around the records' lengths and a few others.
#ifdef _WIN32
    const std::vector<size_t> pieces = {1, 2, 5, 17, 100, 236, 237, 238, 311, 438, 439, 440};
#else
    std::vector<size_t> pieces;
    for (size_t piece = 1; piece <= 450; ++piece)
        pieces.push_back(piece);
#endif
    for (size_t p = 0; p < pieces.size() && !testing::Test::HasFailure(); ++p) {
        const size_t piece = pieces[p];
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ASSERT_TRUE(writeBytes(path, ""));
        Ccdr_follow follow(path, f.name);
        Collected got;
        for (size_t written = 0; written < f.bytes.size();) {
            const size_t n = std::min(piece, f.bytes.size() - written);
            ASSERT_TRUE(appendBytes(path, f.bytes.substr(written, n)));
            written += n;
            const Ccdr_follow_poll poll = follow.poll(got.hooks());
            ASSERT_FALSE(poll.truncated || poll.replaced || poll.missing || poll.ended);
            size_t whole_ = 0;
            while (whole_ < ends.size() && ends[whole_] <= written)
                ++whole_;
            ASSERT_EQ(got.records.size(), whole_) << "after " << written << " bytes";
            ASSERT_EQ(follow.offset(), written);
        }
        // A record cut short by the end stays waiting; reading at once gives it.
        ASSERT_EQ(got.records.size(), ends.size());
        ASSERT_LE(whole.records.size() - got.records.size(), 1u);
        for (size_t i = 0; i < got.records.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            expectSameRecord(whole.records[i], got.records[i]);
        }
        const std::vector<Ccdr_read_report> reports = follow.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text(), wholeReport.text());
        EXPECT_EQ(reports[0].isClean(), wholeReport.isClean());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CdrFollowPieces, testing::ValuesIn(growingFiles()),
                         [](const testing::TestParamInfo<GrowingFile> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 c = c == '.' ? '_' : c;
                             return name;
                         });

// Records first to first + count - 1 of one generated file of version 5
// records, 439 bytes each.
std::string generated(size_t first, size_t count)
{
    static const std::string all = generatedBinary(generatorDefaults({5}, 10000));
    return all.substr(first * 439, count * 439);
}

// A file cut short goes on from its new start; the records read before
// stay, and each file read has its own report.
TEST(CdrFollow, TruncatedFileIsReadAgainFromItsStart)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 5) + std::string(100, 'x')));
    Ccdr_follow follow(path, "day.cdr");
    Collected got;
    EXPECT_EQ(follow.poll(got.hooks()).records, 5);

    ASSERT_TRUE(writeBytes(path, generated(5, 2)));
    const Ccdr_follow_poll poll = follow.poll(got.hooks());
    EXPECT_TRUE(poll.truncated);
    EXPECT_FALSE(poll.replaced || poll.missing || poll.ended);
    EXPECT_EQ(poll.records, 2);
    EXPECT_EQ(follow.records(), 7);
    ASSERT_TRUE(appendBytes(path, generated(7, 1)));
    EXPECT_EQ(follow.poll(got.hooks()).records, 1);
    EXPECT_FALSE(follow.lastPoll().truncated);

    ASSERT_EQ(got.records.size(), 8u);
    Collected expected;
    Ccdr_read_report report;
    ASSERT_TRUE(writeBytes(path, generated(0, 8)));
    CdrReadFile(path.c_str(), expected.hooks(), report);
    for (size_t i = 0; i < 8; ++i)
        expectSameRecord(expected.records[i], got.records[i]);
    const std::vector<Ccdr_read_report> reports = follow.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].records(), 6); // the 100 bytes that waited, cut short for good
    EXPECT_EQ(reports[0].count(CDR_DAMAGE_CUT), 1);
    EXPECT_EQ(reports[1].records(), 3);
    EXPECT_TRUE(reports[1].isClean());
}

// A file cut and written anew between two polls, past the length read
// before: no shorter than it was, it begins otherwise, and is read from its
// new start; a file written again with the same beginning and more is only
// read on. Either way every record comes once.
TEST(CdrFollow, FileBegunAnewPastItsOldLengthIsReadFromItsStart)
{
    // 200 calls of one day, binary and as CSV lines.
    const Ccdr_gen_options opt = generatorDefaults({5}, 200);
    const std::string binary = generatedBinary(opt);
    const std::string csv = generatedCsv(opt);
    const std::vector<size_t> csvEnds = recordEnds(csv, true);
    const size_t csvHeader = csv.find("\r\n") + 2;
    ASSERT_EQ(binary.size(), 200u * 439);
    ASSERT_EQ(csvEnds.size(), 200u);
    // Calls first to first + count - 1 as a whole file of the kind.
    const auto calls = [&](bool isCsv, size_t first, size_t count) {
        if (!isCsv)
            return binary.substr(first * 439, count * 439);
        const size_t from = first == 0 ? csvHeader : csvEnds[first - 1];
        return csv.substr(0, csvHeader) + csv.substr(from, csvEnds[first + count - 1] - from);
    };

    struct Case {
        const char *name;
        size_t refillFirst; // the calls the file holds after the cut: refillFirst to refillFirst + 79
        bool truncated;
        size_t given;       // by the poll after the cut
    };
    const Case cases[] = {
        {"other calls", 100, true, 80},
        {"the same calls and more", 0, false, 20},
    };
    for (const char *name : {"day.cdr", "day.csv"}) {
        const bool isCsv = CdrFileKind(name) == CDR_FILE_CSV;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.name);
            ScratchDir dir;
            ASSERT_TRUE(dir.ok());
            const std::string path = dir.file(name);
            ASSERT_TRUE(writeBytes(path, calls(isCsv, 0, 60)));
            Ccdr_follow follow(path, name);
            Collected got;
            EXPECT_EQ(follow.poll(got.hooks()).records, 60);

            // Cut to nothing and written anew, the same file (no rotation).
            ASSERT_TRUE(writeBytes(path, calls(isCsv, c.refillFirst, 80)));
            ASSERT_GT(std::filesystem::file_size(path), follow.offset());
            const Ccdr_follow_poll poll = follow.poll(got.hooks());
            EXPECT_EQ(poll.truncated, c.truncated);
            EXPECT_FALSE(poll.replaced || poll.missing || poll.ended);
            EXPECT_EQ(poll.records, static_cast<int64_t>(c.given));

            // Every call written, once each, in the order written.
            const size_t header = isCsv ? csvHeader : 0;
            const std::string everyCall = c.truncated ? calls(isCsv, 0, 60) + calls(isCsv, c.refillFirst, 80).substr(header)
                                                      : calls(isCsv, 0, 80);
            const std::string all = dir.file(isCsv ? "all.csv" : "all.cdr");
            ASSERT_TRUE(writeBytes(all, everyCall));
            Collected expected;
            Ccdr_read_report report;
            ASSERT_EQ(CdrReadFile(all.c_str(), expected.hooks(), report), CDR_READ_DONE);
            ASSERT_EQ(got.records.size(), expected.records.size());
            ASSERT_EQ(got.records.size(), c.truncated ? 140u : 80u);
            for (size_t i = 0; i < got.records.size() && !testing::Test::HasFailure(); ++i) {
                SCOPED_TRACE("record " + std::to_string(i));
                expectSameRecord(expected.records[i], got.records[i]);
            }
            EXPECT_EQ(follow.reports().size(), c.truncated ? 2u : 1u);

            // And goes on with what is appended.
            ASSERT_TRUE(appendBytes(path, calls(isCsv, 190, 1).substr(header)));
            const Ccdr_follow_poll next = follow.poll(got.hooks());
            EXPECT_FALSE(next.truncated);
            EXPECT_EQ(next.records, 1);
        }
    }
}

// A writer that died in the middle of a record and, started again, takes
// the part back and goes on with whole records: no truncation, nothing
// read twice.
TEST(CdrFollow, PartOfARecordTakenBackIsNoTruncation)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 3) + generated(3, 1).substr(0, 200)));
    Ccdr_follow follow(path, "day.cdr");
    EXPECT_EQ(follow.poll().records, 3);
    EXPECT_EQ(follow.waiting(), 200u);
    std::filesystem::resize_file(path, 3 * 439 + 150);
    Ccdr_follow_poll poll = follow.poll();
    EXPECT_FALSE(poll.truncated);
    EXPECT_EQ(follow.waiting(), 150u);
    std::filesystem::resize_file(path, 3 * 439);
    ASSERT_TRUE(appendBytes(path, generated(4, 2)));
    Collected got;
    poll = follow.poll(got.hooks());
    EXPECT_FALSE(poll.truncated);
    ASSERT_EQ(poll.records, 2);
    EXPECT_EQ(follow.records(), 5);
    Collected whole;
    Ccdr_read_report report;
    CdrReadFile(path.c_str(), whole.hooks(), report);
    ASSERT_EQ(whole.records.size(), 5u);
    expectSameRecord(whole.records[3], got.records[0]);
    expectSameRecord(whole.records[4], got.records[1]);
    ASSERT_EQ(follow.reports().size(), 1u);
    EXPECT_TRUE(follow.reports()[0].isClean());
    EXPECT_EQ(follow.reports()[0].records(), 5);
}

#ifndef _WIN32
// What was appended to the old file before its name went to a new one is
// read first, then the new file from its start.
TEST(CdrFollow, ReplacedFileIsReadToItsEndThenTheNewOneFromItsStart)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 3)));
    Ccdr_follow follow(path, "day.cdr");
    Collected got;
    EXPECT_EQ(follow.poll(got.hooks()).records, 3);

    ASSERT_TRUE(appendBytes(path, generated(3, 2)));
    ASSERT_TRUE(writeBytes(dir.file("next.cdr"), generated(5, 4)));
    std::filesystem::rename(dir.file("next.cdr"), path);
    const Ccdr_follow_poll poll = follow.poll(got.hooks());
    EXPECT_TRUE(poll.replaced);
    EXPECT_FALSE(poll.truncated || poll.missing || poll.ended);
    EXPECT_EQ(poll.records, 6);
    ASSERT_TRUE(appendBytes(path, generated(9, 1)));
    EXPECT_EQ(follow.poll(got.hooks()).records, 1);

    Collected expected;
    Ccdr_read_report report;
    ASSERT_TRUE(writeBytes(dir.file("all.cdr"), generated(0, 10)));
    CdrReadFile(dir.file("all.cdr").c_str(), expected.hooks(), report);
    ASSERT_EQ(got.records.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        expectSameRecord(expected.records[i], got.records[i]);
    ASSERT_EQ(follow.reports().size(), 2u);
    EXPECT_EQ(follow.reports()[0].records(), 5);
    EXPECT_EQ(follow.reports()[1].records(), 5);
}

// Which file each record came from, as a reader that keeps files apart
// (ship, each a source of its own) asks while the record is given: the
// old file's last records before a replacement still count as the old
// file's, the new file's first already as the new one's.
TEST(CdrFollow, FilesCountsEachFileFollowedBeforeItsFirstRecord)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 3)));
    Ccdr_follow follow(path, "day.cdr");
    std::vector<size_t> fileOf;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&](const Ccdr_record &) { fileOf.push_back(follow.files()); };
    EXPECT_EQ(follow.files(), 0u);
    follow.poll(hooks);

    ASSERT_TRUE(writeBytes(path, generated(3, 1))); // cut short
    follow.poll(hooks);
    ASSERT_TRUE(appendBytes(path, generated(4, 2)));
    ASSERT_TRUE(writeBytes(dir.file("next.cdr"), generated(6, 2)));
    std::filesystem::rename(dir.file("next.cdr"), path);
    follow.poll(hooks);
    follow.poll(hooks); // nothing new: still the third file

    EXPECT_EQ(fileOf, (std::vector<size_t>{1, 1, 1, 2, 2, 2, 3, 3}));
    EXPECT_EQ(follow.files(), 3u);
}

// Deleted: following ends once the name has stayed gone long enough,
// after the last bytes of the file were read; moved away and begun anew
// within that time: the new file is followed from its start.
TEST(CdrFollow, DeletedFileEndsFollowingAndOneBegunAnewIsFollowed)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 2)));

    Ccdr_follow gone(path, "day.cdr", CDR_FILE_BY_NAME, milliseconds(0));
    Collected got;
    EXPECT_EQ(gone.poll(got.hooks()).records, 2);
    ASSERT_TRUE(appendBytes(path, generated(2, 1) + generated(3, 1).substr(0, 50)));
    std::filesystem::remove(path);
    Ccdr_follow_poll poll = gone.poll(got.hooks());
    EXPECT_EQ(poll.records, 1);
    EXPECT_TRUE(poll.missing && poll.ended);
    EXPECT_FALSE(gone.following());
    ASSERT_TRUE(writeBytes(path, generated(4, 1)));
    EXPECT_EQ(gone.poll(got.hooks()).records, 0); // ended is ended
    EXPECT_EQ(gone.records(), 3);
    EXPECT_EQ(gone.reports().back().count(CDR_DAMAGE_CUT), 1);

    Ccdr_follow moved(path, "day.cdr", CDR_FILE_BY_NAME, milliseconds(60000));
    EXPECT_EQ(moved.poll().records, 1);
    std::filesystem::rename(path, dir.file("day.cdr.1"));
    poll = moved.poll();
    EXPECT_TRUE(poll.missing);
    EXPECT_FALSE(poll.ended);
    ASSERT_TRUE(writeBytes(path, generated(5, 2)));
    poll = moved.poll();
    EXPECT_TRUE(poll.replaced);
    EXPECT_FALSE(poll.missing || poll.ended);
    EXPECT_EQ(poll.records, 2);
    EXPECT_TRUE(moved.following());
}
#endif

// A name with no file behind it, or with something that is no file.
TEST(CdrFollow, NothingToFollowEndsAtTheFirstPoll)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const std::string &path : {dir.file("missing.cdr"), dir.path()}) {
        Ccdr_follow follow(path, "x.cdr", CDR_FILE_BINARY);
        const Ccdr_follow_poll poll = follow.poll();
        EXPECT_TRUE(poll.notOpened && poll.ended) << path;
        EXPECT_FALSE(follow.following());
    }
}

// A stop while catching up loses nothing: the next poll goes on from the
// record after the last one given.
TEST(CdrFollow, StopLeavesTheRestForTheNextPoll)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, generated(0, 10000)));
    Ccdr_follow follow(path, "day.cdr");
    Collected got;
    Ccdr_read_hooks hooks = got.hooks();
    int asked = 0;
    hooks.onProgress = [&asked](uint64_t, uint64_t) { return ++asked > 1; };
    EXPECT_TRUE(follow.poll(hooks).stopped);
    EXPECT_EQ(got.records.size(), 4096u);
    EXPECT_FALSE(follow.poll(hooks).stopped);
    ASSERT_EQ(got.records.size(), 10000u);
    Collected whole;
    Ccdr_read_report report;
    CdrReadFile(path.c_str(), whole.hooks(), report);
    for (size_t i = 0; i < whole.records.size() && !testing::Test::HasFailure(); ++i)
        expectSameRecord(whole.records[i], got.records[i]);
    EXPECT_EQ(follow.report().text(), report.text());
}

// A followed file that grows past 4 GiB, where a size in 32 bits wraps to
// less than what was read: a size of 4 GiB and 3 bytes would then be one of
// 3 bytes, a file cut short. A sparse file costs no disk; the poll stops at
// its first progress inside the hole.
TEST(CdrFollowLargeFiles, PastFourGiBTheFileGrowsOnAndIsCutShortAgain)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    const std::string records = generated(0, 5000);
    ASSERT_TRUE(writeBytes(path, records));
    Ccdr_follow follow(path, "day.cdr");
    Collected got;
    ASSERT_EQ(follow.poll(got.hooks()).records, 5000);
    ASSERT_EQ(follow.offset(), records.size());

    const uint64_t huge = (uint64_t(4) << 30) + 3;
    std::error_code ec;
    std::filesystem::resize_file(path, huge, ec);
    if (ec) {
        std::printf("note: no sparse file of 4 GiB here: %s\n", ec.message().c_str());
        return;
    }
    uint64_t done = 0, total = 0;
    Ccdr_read_hooks hooks = got.hooks();
    hooks.onProgress = [&done, &total](uint64_t at, uint64_t all) {
        done = at;
        total = all;
        return false;
    };
    const Ccdr_follow_poll grown = follow.poll(hooks);
    EXPECT_FALSE(grown.truncated);
    EXPECT_TRUE(grown.stopped);
    EXPECT_EQ(total, huge);
    EXPECT_GT(done, records.size());
    EXPECT_EQ(got.records.size(), 5000u) << "the hole's zeros give no row";
    EXPECT_EQ(follow.files(), 1u);

    // Cut back to its records: shorter than what was read, so read again.
    std::filesystem::resize_file(path, records.size(), ec);
    ASSERT_FALSE(ec);
    const Ccdr_follow_poll cut = follow.poll(got.hooks());
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.records, 5000);
    EXPECT_EQ(follow.offset(), records.size());
    EXPECT_EQ(follow.files(), 2u);
}

} // namespace
