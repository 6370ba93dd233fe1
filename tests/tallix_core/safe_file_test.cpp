// Save as through Csafe_file: the target changes only on commit, in one
// step; whatever fails leaves it as it was and no new file beside it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "scratch_dir.h"
#include "tallix/core/safe_file.h"
#include "test_env.h"

namespace {

const char kOld[] = "old content\r\n";
const char kNew[] = "new content,\"quoted\"\r\n\x1a and more\r\n";

class SafeFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.ok());
        m_target = m_dir.file("saved.csv");
        ASSERT_TRUE(writeBytes(m_target, kOld));
    }
    ScratchDir m_dir;
    std::string m_target;
};

TEST_F(SafeFile, TargetChangesOnlyOnCommit)
{
    Csafe_file file;
    ASSERT_TRUE(file.open(m_target.c_str())) << file.error();
    ASSERT_GE(std::fputs(kNew, file.stream()), 0);
    EXPECT_TRUE(file.checkWrites());
    EXPECT_EQ(readBytes(m_target), kOld) << "changed before commit";
    EXPECT_EQ(m_dir.names().size(), 2u) << "the new file is written beside the target";

    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(readBytes(m_target), kNew);
    EXPECT_EQ(m_dir.names(), std::set<std::string>{"saved.csv"});
}

TEST_F(SafeFile, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    {
        Csafe_file file;
        ASSERT_TRUE(file.open(m_target.c_str())) << file.error();
        ASSERT_GE(std::fputs(kNew, file.stream()), 0);
    }
    EXPECT_EQ(readBytes(m_target), kOld);
    EXPECT_EQ(m_dir.names(), std::set<std::string>{"saved.csv"});

    Csafe_file discarded;
    ASSERT_TRUE(discarded.open(m_target.c_str())) << discarded.error();
    discarded.discard();
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(readBytes(m_target), kOld);
    EXPECT_EQ(m_dir.names(), std::set<std::string>{"saved.csv"});
}

TEST_F(SafeFile, NewTargetIsCreated)
{
    const std::string fresh = m_dir.file("fresh.csv");
    Csafe_file file;
    ASSERT_TRUE(file.open(fresh.c_str())) << file.error();
    ASSERT_GE(std::fputs(kNew, file.stream()), 0);
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(readBytes(fresh), kNew);
    EXPECT_EQ(m_dir.names(), (std::set<std::string>{"fresh.csv", "saved.csv"}));
}

// A directory in the target's place, or no directory for the new file: the
// save fails with a reason, and nothing is left behind.
TEST_F(SafeFile, TargetThatCannotBeReplacedFailsCleanly)
{
    const std::string dir = m_dir.file("a_directory");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string missing = m_dir.file("no_such_dir") + "/saved.csv";
    for (const std::string &target : {dir, missing}) {
        SCOPED_TRACE(target);
        Csafe_file file;
        bool saved = file.open(target.c_str());
        if (saved) {
            std::fputs(kNew, file.stream());
            saved = file.commit();
        }
        EXPECT_FALSE(saved);
        EXPECT_FALSE(file.error().empty());
        EXPECT_EQ(m_dir.names(), (std::set<std::string>{"a_directory", "saved.csv"}));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Another program holds the target open while Save as replaces it. On
// POSIX the name goes to the new file and the holder keeps reading the old
// one. Windows never replaces a file opened without FILE_SHARE_DELETE: the
// save must then fail and leave everything as it was. With that sharing,
// whether the rename may replace the file depends on the system's rename
// rules; either way the save is whole or nothing.
struct Holder {
    const char *name;
    bool shareDelete;
};

void PrintTo(const Holder &h, std::ostream *os)
{
    *os << h.name;
}

class SafeFileHeldOpen : public SafeFile, public testing::WithParamInterface<Holder> {};

TEST_P(SafeFileHeldOpen, CommitReplacesOrFailsCleanly)
{
#ifdef _WIN32
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (GetParam().shareDelete ? FILE_SHARE_DELETE : 0);
    HANDLE holder = CreateFileA(m_target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto readHolder = [&] {
        char buf[256];
        DWORD got = 0;
        SetFilePointer(holder, 0, nullptr, FILE_BEGIN);
        return ReadFile(holder, buf, sizeof buf, &got, nullptr) ? std::string(buf, got) : std::string("<failed>");
    };
    auto closeHolder = [&] { CloseHandle(holder); };
#else
    const int holder = open(m_target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto readHolder = [&] {
        char buf[256];
        const ssize_t got = pread(holder, buf, sizeof buf, 0);
        return got >= 0 ? std::string(buf, static_cast<size_t>(got)) : std::string("<failed>");
    };
    auto closeHolder = [&] { close(holder); };
#endif
    Csafe_file file;
    ASSERT_TRUE(file.open(m_target.c_str())) << file.error();
    ASSERT_GE(std::fputs(kNew, file.stream()), 0);
    const bool committed = file.commit();

    EXPECT_EQ(readBytes(m_target), committed ? kNew : kOld);
    EXPECT_EQ(readHolder(), kOld) << "the holder's view changed";
    EXPECT_EQ(m_dir.names(), std::set<std::string>{"saved.csv"});
    closeHolder();
    if (!committed) {
        EXPECT_FALSE(file.error().empty());
    }
#ifdef _WIN32
    if (!GetParam().shareDelete) {
        EXPECT_FALSE(committed) << "replaced a file held open without FILE_SHARE_DELETE";
    } else if (!committed) {
        GTEST_SKIP() << windowsSystemName()
                     << " cannot: its rename does not replace a file held open even with FILE_SHARE_DELETE ("
                     << file.error() << "); the save failed cleanly";
    }
#else
    EXPECT_TRUE(committed) << file.error();
#endif
}

INSTANTIATE_TEST_SUITE_P(Holders, SafeFileHeldOpen,
                         testing::Values(Holder{"SharingDelete", true}, Holder{"NotSharingDelete", false}),
                         [](const testing::TestParamInfo<Holder> &info) { return std::string(info.param.name); });

} // namespace
