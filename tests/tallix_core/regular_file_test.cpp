// Open only reads plain files: anything else could block the reader or
// never end. What it opens it reads byte for byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "scratch_dir.h"
#include "tallix/core/regular_file.h"

namespace {

#ifdef _WIN32
const char kNullDevice[] = "NUL";
#else
const char kNullDevice[] = "/dev/null";
#endif

// Bytes that a text-mode stream would change.
const std::string kBytes = std::string("a\r\nb\n\x1a\r\0z", 10);

std::string readAll(FILE *file)
{
    std::string bytes;
    char buf[64];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file)) > 0)
        bytes.append(buf, got);
    return bytes;
}

TEST(RegularFile, OpensPlainFilesOnlyAndReadsThemAsStored)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(writeBytes(dir.file("plain.cdr"), kBytes));
    ASSERT_TRUE(writeBytes(dir.file("empty.cdr"), ""));
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.cdr")));
#ifndef _WIN32
    // Opening it for reading would wait for a writer that never comes.
    ASSERT_EQ(mkfifo(dir.file("fifo.cdr").c_str(), 0600), 0);
#endif

    const struct {
        const char *name;
        std::string path;
        bool opens;
        std::string content;
    } kRows[] = {
        {"plain file", dir.file("plain.cdr"), true, kBytes},
        {"empty file", dir.file("empty.cdr"), true, ""},
        {"directory", dir.file("folder.cdr"), false, ""},
        {"missing", dir.file("missing.cdr"), false, ""},
        {"device", kNullDevice, false, ""},
#ifndef _WIN32
        {"fifo", dir.file("fifo.cdr"), false, ""},
#endif
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        errno = 0;
        FILE *file = OpenRegularFileForReading(row.path.c_str());
        if (!row.opens) {
            EXPECT_EQ(file, nullptr);
            EXPECT_NE(errno, 0) << "no reason given";
        } else {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(readAll(file), row.content);
        }
        if (file)
            std::fclose(file);
    }
}

// Why a file is not opened, as the Open report and tallix-report tell it.
TEST(RegularFile, SaysWhyAFileIsNotOpened)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(writeBytes(dir.file("plain.cdr"), kBytes));
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.cdr")));
#ifndef _WIN32
    ASSERT_EQ(mkfifo(dir.file("fifo.cdr").c_str(), 0600), 0);
#endif
    const struct {
        const char *name;
        std::string path;
        std::string why;
    } kRows[] = {
        {"plain file", dir.file("plain.cdr"), ""},
        {"directory", dir.file("folder.cdr"), "not a regular file"},
        {"missing", dir.file("missing.cdr"), "No such file or directory"},
        {"in a missing folder", dir.file("gone/day.cdr"), "No such file or directory"},
#ifndef _WIN32
        {"device", kNullDevice, "not a regular file"},
        {"fifo", dir.file("fifo.cdr"), "not a regular file"},
#endif
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WhyNotReadable(row.path.c_str()), row.why);
    }

#ifndef _WIN32
    // Rights hold back only a user without them: root reads what it
    // likes, so the locked file is asked about as an unprivileged user.
    const std::string locked = dir.file("locked.cdr");
    ASSERT_TRUE(writeBytes(locked, kBytes));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        _exit(WhyNotReadable(locked.c_str()) == "Permission denied" ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not told Permission denied; 2: could not become another user";
#endif
}

// A stream given the big buffer writes and reads every byte, in pieces of
// record sizes that never meet its 1 MiB edges.
TEST(RegularFile, StreamsWithTheBigBufferKeepEveryByte)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    uint32_t state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const std::string path = dir.file("big.cdr");

    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::unique_ptr<char[]> outBuffer = GiveStreamBuffer(out);
    EXPECT_NE(outBuffer, nullptr);
    for (size_t at = 0; at < bytes.size(); at += 311)
        std::fwrite(bytes.data() + at, 1, std::min<size_t>(311, bytes.size() - at), out);
    ASSERT_EQ(std::fclose(out), 0);
    outBuffer.reset();

    FILE *in = OpenRegularFileForReading(path.c_str());
    ASSERT_NE(in, nullptr);
    const std::unique_ptr<char[]> inBuffer = GiveStreamBuffer(in);
    EXPECT_NE(inBuffer, nullptr);
    std::string read;
    char piece[237];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, in)) > 0)
        read.append(piece, got);
    std::fclose(in);
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(read == bytes);
    EXPECT_EQ(GiveStreamBuffer(nullptr), nullptr);
}

} // namespace
