// Binary CDR files read record by record, as Open reads them: opened by
// OpenRegularFileForReading, filled with records the test-file generator
// wrote. Bytes that a text-mode stream would change (CR LF, Ctrl+Z) must
// come through as they are.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cdr_bin_bytes.h"
#include "cdr_write.h"
#include "generated_records.h"
#include "scratch_dir.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/regular_file.h"

namespace {

// Records of every version, the longest layout also under a later number,
// every ninth with the stream's most fragile bytes in its reserved fields.
std::vector<Ccdr_gen_record> generated(uint32_t count)
{
    Ccdr_gen_options opt;
    opt.profile = CDRGEN_PROFILE_FLAT;
    opt.seed = 16;
    opt.count = count;
    opt.versions = {0, 1, 2, 3, 4, 5, 9};
    opt.randomVersions = true;
    opt.blankEvery = 50;
    opt.nastyFci = true;
    std::vector<Ccdr_gen_record> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        cdrGenRecord(opt, i, records[i]);
        if (i % 9 == 0) {
            static const unsigned char kFragile[8] = {'\r', '\n', 0x1a, 0, '\n', '\r', 0xff, 0x1a};
            // The memcpy takes all eight bytes, so reserved1 must hold at least eight. The next
            // one takes only as many as reserved2 holds, which must not exceed eight or it would
            // read past kFragile.
            std::memcpy(records[i].reserved1, kFragile, sizeof kFragile);
            std::memcpy(records[i].reserved2, kFragile, sizeof records[i].reserved2);
        }
    }
    return records;
}

// The records end to end, as a day's file holds them. The buffer is reused for each record and
// only the n bytes the encoder reports are appended, so a short version takes up just its own
// length. Appending by count also keeps the zero bytes inside a record.
std::string encoded(const std::vector<Ccdr_gen_record> &records, bool dirtyPadding)
{
    std::string bytes;
    unsigned char buf[CDRGEN_BIN_MAX_RECORD];
    for (const Ccdr_gen_record &rec : records) {
        const size_t n = cdrEncodeBin(rec, dirtyPadding, buf);
        bytes.append(reinterpret_cast<const char *>(buf), n);
    }
    return bytes;
}

class CdrBinaryFile : public testing::TestWithParam<bool> {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // directory.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    ScratchDir m_dir;
};

TEST_P(CdrBinaryFile, GivesBackEveryRecordThenTheEnd)
{
    const std::vector<Ccdr_gen_record> records = generated(2000);
    const std::string path = m_dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, encoded(records, GetParam())));

    FILE *file = OpenRegularFileForReading(path.c_str());
    ASSERT_NE(file, nullptr);
    // One record is reused for every read. The versions are mixed, so a short record often follows
    // a longer one, and text left over from the longer one would show up in the comparison.
    Ccdr_record record;
    // HasFailure stops the loop at the first record that differs. Once the reader loses its place
    // in the file every later record would differ too, and 2000 reports would bury the first.
    for (size_t i = 0; i < records.size() && !HasFailure(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + ", version " + std::to_string(records[i].version));
        ASSERT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_RECORD);
        expectSameRecord(viewerRecord(records[i]), record);
    }
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_END);
    // Reading on at the end must not turn into an error or a record made of nothing.
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_END) << "the end stays the end";
    std::fclose(file);
}

// Runs the suite twice, with the padding bytes zero and with them dirty. The expected records are
// the same both times, so whatever stands in the padding must not reach a field. googletest allows
// only letters, digits and underscores in the names made here.
INSTANTIATE_TEST_SUITE_P(Padding, CdrBinaryFile, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "DirtyPadding" : "ZeroPadding");
                         });

// The file ends inside its last record: what was read is kept, the fields
// behind the cut stay as a reset record has them.
TEST(CdrBinaryCut, LastRecordKeepsWhatWasRead)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Ccdr_gen_record last = generated(1)[0];
    // Version 5 has the longest layout, which the cut below counts on: it takes
    // CDRGEN_BIN_MAX_RECORD as this record's length. It also has every field, so each one behind
    // the cut is really missing from the file and not just absent from the layout.
    last.version = 5;
    const struct {
        const char *name;
        size_t cut; // bytes of the last record in the file
        // Brings a copy of the last record to what the reader should give: the fields wholly
        // behind the cut are emptied, the others left alone. The lambdas capture nothing, so they
        // convert to plain function pointers.
        void (*clear)(Ccdr_gen_record &);
    } kCuts[] = {
        {"after the called number", 103,
         [](Ccdr_gen_record &r) {
             // The called number fills bytes 70 to 102, so a cut at 103 falls right behind it and
             // everything listed here is lost.
             r.address_a[0] = r.address_b[0] = r.external_line[0] = r.dialed_number[0] = r.FCI[0] = '\0';
             // This record is number 0 of its run, so generated() put the fragile bytes into
             // reserved2. Without clearing them the comparison would expect bytes the file no
             // longer has.
             std::memset(r.reserved2, 0, sizeof r.reserved2);
             r.fee = 0;
             r.service = 0;
         }},
        {"after the fee", 241,
         [](Ccdr_gen_record &r) {
             // The fee is bytes 237 to 240, so with 241 bytes it is still whole and, like the
             // addresses and reserved2, is not cleared.
             r.external_line[0] = r.dialed_number[0] = r.FCI[0] = '\0';
             r.service = 0;
         }},
    };
    for (const auto &c : kCuts) {
        SCOPED_TRACE(c.name);
        std::vector<Ccdr_gen_record> records = generated(3);
        records.push_back(last);
        std::string bytes = encoded(records, false);
        // Counted from the end, since the three records before have lengths that depend on their
        // versions. With a full length of 439 and a cut of 103, the last 336 bytes go.
        bytes.resize(bytes.size() - CDRGEN_BIN_MAX_RECORD + c.cut);
        const std::string path = dir.file("cut.cdr");
        ASSERT_TRUE(writeBytes(path, bytes));

        FILE *file = OpenRegularFileForReading(path.c_str());
        ASSERT_NE(file, nullptr);
        Ccdr_record record;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_RECORD);
        // The cut record counts as a record, not as an error or the end; only the read after it
        // gives the end. The same variable held the three whole records, so anything of theirs
        // left in it would show behind the cut.
        ASSERT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_RECORD);
        Ccdr_gen_record expected = last;
        c.clear(expected);
        expectSameRecord(viewerRecord(expected), record);
        EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_END);
        std::fclose(file);
    }
}

// A stream whose reads fail says so instead of looking empty: here its
// descriptor is swapped for one open for writing only.
TEST(CdrBinaryError, StreamThatFailsGivesAnError)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("day.cdr");
    ASSERT_TRUE(writeBytes(path, encoded(generated(2), false)));
    // Nothing may be read before the descriptor is swapped: the first read could fill the stream's
    // buffer with the whole small file, and later reads would succeed without touching the
    // descriptor.
    FILE *file = OpenRegularFileForReading(path.c_str());
    ASSERT_NE(file, nullptr);
#ifdef _WIN32
    const int writeOnly = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    ASSERT_GE(writeOnly, 0);
    // _dup2 gives 0 when it succeeds, while dup2 below gives the new descriptor, hence the
    // different checks. Either way the stream keeps its descriptor number, which now refers to the
    // file open for writing, and the spare descriptor can be closed.
    ASSERT_EQ(_dup2(writeOnly, _fileno(file)), 0);
    _close(writeOnly);
#else
    const int writeOnly = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    ASSERT_GE(dup2(writeOnly, fileno(file)), 0);
    close(writeOnly);
#endif
    Ccdr_record record;
    // The file still holds two whole records, so neither the end nor a record would be a true
    // answer.
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_ERROR);
    std::fclose(file);
}

// Every record the reader gives for these bytes, cut or whole, read from a
// file of them.
std::vector<Ccdr_record> readAll(const std::string &bytes)
{
    std::vector<Ccdr_record> records;
    ScratchDir dir;
    const std::string path = dir.file("records.cdr");
    if (!dir.ok() || !writeBytes(path, bytes)) {
        // The function returns a value, so the ASSERT macros, which return nothing, can't be used.
        // The failure is noted and the caller gets an empty list.
        ADD_FAILURE() << "cannot write " << path;
        return records;
    }
    FILE *file = OpenRegularFileForReading(path.c_str());
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return records;
    }
    Ccdr_record r;
    // Stops at an error just as at the end, and the records read before it are returned. Callers
    // therefore check the count before they look at a record.
    while (CdrReadBinaryRecord(file, &r) == CDR_BIN_RECORD)
        records.push_back(r);
    std::fclose(file);
    return records;
}

// Each version's record length: the second of two records back to back
// starts right after the first's own length.
TEST(CdrBinaryRecord, LengthsByVersion)
{
    // Each version adds its fields at the end: 237 + 4 for the fee = 241, + 33 for the external
    // line = 274, + 4 for the service = 278, + 33 for the dialed number = 311, + 128 for FCI =
    // 439. Later versions, up to the largest number the word holds, are read as version 5.
    const struct {
        uint32_t version;
        size_t length;
    } kLengths[] = {
        {0, 237}, {1, 241}, {2, 274}, {3, 278}, {4, 311}, {5, 439}, {9, 439}, {0xFFFFFFFFu, 439},
    };
    for (const auto &c : kLengths) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        EXPECT_EQ(CdrBinaryRecordLength(c.version), c.length);
        const std::vector<Ccdr_record> records =
            readAll(bin::record(c.version, 0, "first", "") + bin::record(c.version, 0, "second", ""));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_STREQ(records[1].caller_number, "second");
        EXPECT_EQ(records[1].version, c.version);
    }
}

TEST(CdrBinaryRecord, FieldsOfEachVersion)
{
    for (const uint32_t version : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Only address B has its flag, yet both addresses and the duration are expected back
        // below: the reader hands over fields whatever the flags say.
        std::string b = bin::record(version, CDRF_SETUP_TIME | CDRF_ADDRESS_B, "111", "222");
        bin::putText(b, BinField::AddressA, 65, "addr-a");
        bin::putText(b, BinField::AddressB, 65, "addr-b");
        // Above 127, so a reader that took the byte as signed would not give 200.
        b[BinField::Direction] = char(200);
        bin::putU32(b, BinField::Setup, 1774650000);
        bin::putU32(b, BinField::Duration, 61);
        b[BinField::Reserved1] = 'r';
        b[BinField::Reserved2 + 3] = 's';
        // The fields from here on are written only where the version has them. In a version 0
        // record of 237 bytes the fee's place is already past the end of the string.
        if (version >= 1)
            bin::putU32(b, BinField::Fee, uint32_t(-25));
        if (version >= 2)
            bin::putText(b, BinField::ExternalLine, 33, "ext");
        if (version >= 3)
            bin::putU32(b, BinField::Service, 7);
        if (version >= 4)
            bin::putText(b, BinField::Dialed, 33, "0222");
        if (version >= 5)
            bin::putText(b, BinField::Fci, 128, "fci");
        // Bytes after the record that a shorter version must not take.
        b += bin::record(5, 0, "next", "");

        const std::vector<Ccdr_record> records = readAll(b);
        ASSERT_EQ(records.size(), 2u);
        const Ccdr_record &r = records[0];
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(r.flags, uint32_t(CDRF_SETUP_TIME | CDRF_ADDRESS_B));
        EXPECT_EQ(r.direction, 200u);
        EXPECT_EQ(r.setup_time, int64_t(1774650000));
        EXPECT_EQ(r.duration, 61u);
        EXPECT_STREQ(r.caller_number, "111");
        EXPECT_STREQ(r.called_number, "222");
        EXPECT_STREQ(r.address_a, "addr-a");
        EXPECT_STREQ(r.address_b, "addr-b");
        EXPECT_EQ(r.reserved1[0], (unsigned char)'r');
        EXPECT_EQ(r.reserved2[3], (unsigned char)'s');
        // The fee is signed: -25 is stored as 0xFFFFFFE7 and must come back as -25, not as
        // 4294967271.
        EXPECT_EQ(r.fee, version >= 1 ? -25 : 0);
        EXPECT_STREQ(r.external_line, version >= 2 ? "ext" : "");
        EXPECT_EQ(r.service, version >= 3 ? 7u : 0u);
        EXPECT_STREQ(r.dialed_number, version >= 4 ? "0222" : "");
        EXPECT_STREQ(r.FCI, version >= 5 ? "fci" : "");
        EXPECT_STREQ(records[1].caller_number, "next");
    }
}

TEST(CdrBinaryRecord, ValuesTakenAsStored)
{
    // Flags are passed on bit for bit, the top bit included; the reader does not mask any out.
    std::string b = bin::record(5, 0x0400 | 0x0001 | 0x80000000u | CDRF_ALERT_TIME, "1", "2");
    bin::putU32(b, BinField::Alert, 0xFFFFFFFFu);
    bin::putU32(b, BinField::Duration, 0xFFFFFFFFu);
    const std::vector<Ccdr_record> records = readAll(b);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].flags, 0x0400u | 0x0001u | 0x80000000u | CDRF_ALERT_TIME);
    EXPECT_EQ(records[0].alert_time, int64_t(4294967295LL)); // widened without sign
    EXPECT_EQ(records[0].duration, 0xFFFFFFFFu);
}

TEST(CdrBinaryRecord, TextWithoutZeroIsEndedInItsField)
{
    // Each text fills its field to the last byte with no zero behind it. The reader gives up the
    // last byte for the ending zero, so 33 characters come back as 32, 65 as 64 and 128 as 127,
    // and no text runs on into the next field.
    std::string b = bin::record(5, CDRF_ADDRESS_A, std::string(33, '1'), std::string(33, '2'));
    bin::putText(b, BinField::AddressA, 65, std::string(65, 'a'));
    bin::putText(b, BinField::Fci, 128, std::string(128, 'f'));
    const std::vector<Ccdr_record> records = readAll(b);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::string(records[0].caller_number), std::string(32, '1'));
    EXPECT_EQ(std::string(records[0].called_number), std::string(32, '2'));
    EXPECT_EQ(std::string(records[0].address_a), std::string(64, 'a'));
    EXPECT_EQ(std::string(records[0].FCI), std::string(127, 'f'));
}

TEST(CdrBinaryCut, ByteByByteTheCutRecordKeepsWhatWasRead)
{
    std::string second = bin::record(0, CDRF_SETUP_TIME, "cut", "0123456789012345678901234567890123");
    bin::putU32(second, BinField::Setup, 99);
    // The cut at 100 falls inside the called number, which starts at byte 70, so 30 of its digits
    // are in the file. The setup time and the caller number lie before the cut and come back
    // whole.
    const std::vector<Ccdr_record> records = readAll(bin::record(0, 0, "whole", "") + second.substr(0, 100));
    ASSERT_EQ(records.size(), 2u);
    const Ccdr_record &r = records[1];
    EXPECT_STREQ(r.caller_number, "cut");
    EXPECT_STREQ(r.called_number, "012345678901234567890123456789"); // 30 bytes read
    EXPECT_EQ(r.setup_time, int64_t(99));
    EXPECT_STREQ(r.address_a, "");
    EXPECT_EQ(r.fee, 0);
    EXPECT_EQ(r.version, 0u);

    // Cut inside the version word itself.
    EXPECT_EQ(readAll(std::string(1, '\x05')).size(), 1u);
    // An empty file has no record at all, while a single byte already counts as the start of one.
    EXPECT_EQ(readAll(std::string()).size(), 0u);
}

} // namespace
