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
            std::memcpy(records[i].reserved1, kFragile, sizeof kFragile);
            std::memcpy(records[i].reserved2, kFragile, sizeof records[i].reserved2);
        }
    }
    return records;
}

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
    Ccdr_record record;
    for (size_t i = 0; i < records.size() && !HasFailure(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + ", version " + std::to_string(records[i].version));
        ASSERT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_RECORD);
        expectSameRecord(viewerRecord(records[i]), record);
    }
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_END);
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_END) << "the end stays the end";
    std::fclose(file);
}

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
    last.version = 5;
    const struct {
        const char *name;
        size_t cut; // bytes of the last record in the file
        void (*clear)(Ccdr_gen_record &);
    } kCuts[] = {
        {"after the called number", 103,
         [](Ccdr_gen_record &r) {
             r.address_a[0] = r.address_b[0] = r.external_line[0] = r.dialed_number[0] = r.FCI[0] = '\0';
             std::memset(r.reserved2, 0, sizeof r.reserved2);
             r.fee = 0;
             r.service = 0;
         }},
        {"after the fee", 241,
         [](Ccdr_gen_record &r) {
             r.external_line[0] = r.dialed_number[0] = r.FCI[0] = '\0';
             r.service = 0;
         }},
    };
    for (const auto &c : kCuts) {
        SCOPED_TRACE(c.name);
        std::vector<Ccdr_gen_record> records = generated(3);
        records.push_back(last);
        std::string bytes = encoded(records, false);
        bytes.resize(bytes.size() - CDRGEN_BIN_MAX_RECORD + c.cut);
        const std::string path = dir.file("cut.cdr");
        ASSERT_TRUE(writeBytes(path, bytes));

        FILE *file = OpenRegularFileForReading(path.c_str());
        ASSERT_NE(file, nullptr);
        Ccdr_record record;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_RECORD);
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
    FILE *file = OpenRegularFileForReading(path.c_str());
    ASSERT_NE(file, nullptr);
#ifdef _WIN32
    const int writeOnly = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(_dup2(writeOnly, _fileno(file)), 0);
    _close(writeOnly);
#else
    const int writeOnly = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    ASSERT_GE(dup2(writeOnly, fileno(file)), 0);
    close(writeOnly);
#endif
    Ccdr_record record;
    EXPECT_EQ(CdrReadBinaryRecord(file, &record), CDR_BIN_ERROR);
    std::fclose(file);
}

} // namespace
