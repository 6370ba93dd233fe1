// One binary or CSV file read whole into a store, as Open reads it: which
// records come and are stored, and the reader's word for a file it cannot
// use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdr_bin_bytes.h"
#include "cdr_csv_text.h"
#include "scratch_dir.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"

namespace {

using Callers = std::vector<std::string>;

// A file's bytes and the callers of the records read from it, in order.
struct Cfile_case {
    const char *name;
    std::string bytes;
    Callers callers;
};

class CdrOpenFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // A file of these bytes in the scratch directory.
    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeBytes(path, bytes)) << path;
        return path;
    }

    // Reads path into the store; the reader's word for it, the callers of
    // the records read in file order in callers.
    static int open(Ccdr_store &into, const std::string &path, ECdrFileKind kind, Callers *callers = nullptr)
    {
        const Ccdr_import_result result =
            CdrImportFiles(into, {{path, "file", kind}}, true, [callers](const Ccdr_record &record, const Ccdr_texts &) {
                if (callers)
                    callers->push_back(record.caller_number);
            });
        return result.files.empty() ? 0 : result.files.front().read;
    }
    int open(const std::string &path, ECdrFileKind kind, Callers *callers = nullptr)
    {
        return open(store, path, kind, callers);
    }

    // Each file read into a store of its own: read, its records in file
    // order, each of them stored.
    void expectStoredInFileOrder(const std::vector<Cfile_case> &files, const std::string &extension, ECdrFileKind kind)
    {
        for (const Cfile_case &c : files) {
            SCOPED_TRACE(c.name);
            Ccdr_store fresh;
            Callers callers;
            EXPECT_EQ(open(fresh, write(c.name + extension, c.bytes), kind, &callers), 1);
            EXPECT_EQ(callers, c.callers);
            EXPECT_EQ(fresh.count(), static_cast<int64_t>(c.callers.size()));
        }
    }

    ScratchDir dir;
    Ccdr_store store;
};

TEST_F(CdrOpenFile, BinaryRecordsAreStoredInFileOrder)
{
    expectStoredInFileOrder({
        {"empty file", "", {}},
        {"one version 0 record", bin::record(0, 0, "100", ""), {"100"}},
        {"version 3 then 5", bin::record(3, 0, "v3", "x") + bin::record(5, 0, "v5", "y"), {"v3", "v5"}},
        {"blank record between two",
         bin::record(5, 0, "a", "") + bin::record(5, 0, "", " ") + bin::record(2, 0, "c", ""),
         {"a", "c"}},
        {"only the called number", bin::record(1, 0, "", "200"), {""}},
        {"whole then cut", bin::record(0, 0, "whole", "") + bin::record(0, 0, "cut", "x").substr(0, 100),
         {"whole", "cut"}},
        {"1 byte", std::string(1, '\0'), {}},
        {"236 zero bytes", std::string(236, '\0'), {}},
    }, ".cdr", CDR_FILE_BINARY);
}

TEST_F(CdrOpenFile, CsvRecordsAreStoredInFileOrder)
{
    const std::string header = kCsvHeaderLine;
    const std::string line1 = "0,\"1\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"";
    const std::string line2 = "0,\"2\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"";
    expectStoredInFileOrder({
        {"header only", header, {}},
        {"header without line end", header.substr(0, header.size() - 2), {}},
        {"two lines", header + line1 + "\r\n" + line2 + "\r\n", {"1", "2"}},
        {"last line without CR LF is not read", header + line1 + "\r\n" + line2, {"1"}},
        {"first line is never a record", line1 + "\r\n" + line2 + "\r\n", {"2"}},
        {"LF alone does not end a line", header + line1 + "\n" + line2 + "\r\n", {"1"}},
        {"empty line between", header + line1 + "\r\n\r\n" + line2 + "\r\n", {"1", "2"}},
        {"NUL bytes and invalid UTF-8",
         header + "0,\"\xff\xfe\",\"\",\"x" + std::string(1, '\0') + "y\",0,0\r\n" + line2 + "\r\n",
         {"\xff\xfe", "2"}},
    }, ".csv", CDR_FILE_CSV);
}

TEST_F(CdrOpenFile, UnusableFilesAreNotOpened)
{
    const std::string fifo = dir.file("pipe.cdr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char *name;
        std::string path;
        ECdrFileKind kind;
    } kFiles[] = {
        {"missing binary", dir.file("missing.cdr"), CDR_FILE_BINARY},
        {"directory as binary", dir.path(), CDR_FILE_BINARY},
        {"pipe as binary: must not wait for a writer", fifo, CDR_FILE_BINARY},
        {"empty CSV", write("empty.csv", ""), CDR_FILE_CSV},
        {"missing CSV", dir.file("missing.csv"), CDR_FILE_CSV},
        {"directory as CSV", dir.path(), CDR_FILE_CSV},
    };
    for (const auto &c : kFiles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.path, c.kind), -1);
    }
    EXPECT_EQ(store.count(), 0);
}

TEST_F(CdrOpenFile, ACsvFileThereButNotToBeOpened)
{
    // Only a user without the right sees that, so the check runs as one.
    const std::string locked = write("locked.csv", kCsvHeaderLine + std::string("0,\"1\",\"\",\"\",0,0\r\n"));
    ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        Ccdr_store own;
        const int result = open(own, locked, CDR_FILE_CSV);
        _exit(own.count() == 0 ? result + 10 : 101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (geteuid() != 0 && WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "this user may read the locked file";
    EXPECT_EQ(WEXITSTATUS(status), -2 + 10);
}

} // namespace
