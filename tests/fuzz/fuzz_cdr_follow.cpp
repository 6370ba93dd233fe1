// Following a growing file against reading it at once: the input's bytes
// are appended to a file in pieces of random sizes, with a poll after each;
// the records the follower gave must be those that reading the file at
// once gives, and its report (what waits at the end included) the same.
//
// Input: one byte whose low bit chooses binary or CSV and whose other bits,
// with the next seven, seed the piece sizes; then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_store.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/cdr_record.h"

namespace {

// One file per kind and fuzzing process, removed when it ends.
struct Cscratch {
    std::string path[2];
    Cscratch()
    {
        const char *dir = std::getenv("TMPDIR");
        const std::string base =
            std::string(dir && *dir ? dir : "/tmp") + "/tallix-fuzz-follow-" + std::to_string(getpid());
        path[0] = base + ".cdr";
        path[1] = base + ".csv";
    }
    ~Cscratch()
    {
        for (const std::string &p : path)
            ::unlink(p.c_str());
    }
};

void writeFile(const std::string &path, const char *mode, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(path.c_str(), mode);
    FUZZ_CHECK(file);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

std::vector<Ccdr_record> readAtOnce(const std::string &path, Ccdr_read_report &report)
{
    std::vector<Ccdr_record> records;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&records](const Ccdr_record &r) { records.push_back(r); };
    FUZZ_CHECK(CdrReadFile(path.c_str(), hooks, report) == CDR_READ_DONE);
    return records;
}

bool sameRecords(const std::vector<Ccdr_record> &a, const std::vector<Ccdr_record> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0)
            return false;
    }
    return true;
}

// A CSV text whose first line end is an LF alone but which holds a CR LF
// later: read at once, its lines end at CR LF; followed, that is not known
// when the first lines are given.
bool lineEndsChangeLater(const uint8_t *data, size_t size)
{
    const void *lf = std::memchr(data, '\n', size);
    if (!lf)
        return false;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t *>(lf) - data);
    if (at > 0 && data[at - 1] == '\r')
        return false;
    for (size_t i = at + 1; i < size; ++i) {
        if (data[i] == '\n' && data[i - 1] == '\r')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cscratch scratch;
    // The seed, and at least one byte of the file.
    if (size <= 8)
        return 0;
    const bool csv = data[0] & 1;
    uint64_t seed = 0;
    std::memcpy(&seed, data, 8);
    seed |= 1;
    data += 8;
    size -= 8;
    if (csv && lineEndsChangeLater(data, size))
        return 0;
    const std::string &path = scratch.path[csv ? 1 : 0];

    writeFile(path, "wb", data, 0);
    Ccdr_follow follow(path, "fuzz");
    std::vector<Ccdr_record> followed;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&followed](const Ccdr_record &r) { followed.push_back(r); };
    for (size_t written = 0; written < size;) {
        // xorshift: pieces of 1 byte to a few records, small ones often.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const size_t longest = (seed & 3) == 0 ? 1500 : 40;
        const size_t piece = std::min(size - written, static_cast<size_t>(1 + (seed >> 8) % longest));
        writeFile(path, "ab", data + written, piece);
        written += piece;
        const Ccdr_follow_poll poll = follow.poll(hooks);
        FUZZ_CHECK(!poll.truncated && !poll.replaced && !poll.missing && !poll.ended);
        FUZZ_CHECK(follow.offset() == written);
        FUZZ_CHECK(follow.waiting() <= written);
    }

    // The whole file's report, what waits at the end included.
    Ccdr_read_report whole;
    readAtOnce(path, whole);
    whole.setName("fuzz");
    const std::vector<Ccdr_read_report> reports = follow.reports();
    FUZZ_CHECK(reports.size() == 1);
    FUZZ_CHECK(reports[0].text() == whole.text());
    FUZZ_CHECK(reports[0].isClean() == whole.isClean());

    // The records: those of the bytes that do not wait.
    writeFile(path, "wb", data, size - follow.waiting());
    Ccdr_read_report given;
    FUZZ_CHECK(sameRecords(readAtOnce(path, given), followed));
    FUZZ_CHECK(static_cast<size_t>(follow.records()) == followed.size());
    return 0;
}
