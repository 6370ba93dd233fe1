// The file system helpers, in a fresh temporary directory.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "scratch_dir.h"
#include "test_env.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_str.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char kNullDevice[] = "NUL";
const char kSeparator[] = "\\";
#else
const char kNullDevice[] = "/dev/null";
const char kSeparator[] = "/";
#endif

class FsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.ok()); }
    std::string path(const char *name) const { return m_scratch.file(name); }
    void writeFile(const char *name, const std::string &bytes) const { ASSERT_TRUE(writeBytes(path(name), bytes)); }
    void makeDir(const char *name) const { ASSERT_TRUE(fs::create_directory(path(name))); }
    // A sparse file of the given size where the file system has them; false
    // when it refuses.
    bool sparseFile(const char *name, std::uintmax_t size) const
    {
        std::error_code ec;
        if (!writeBytes(path(name), ""))
            return false;
        fs::resize_file(path(name), size, ec);
        return !ec;
    }

    ScratchDir m_scratch;
};

TEST_F(FsTest, FileSizeOnlyForRegularFilesThatFitAnInt)
{
    writeFile("five", "12345");
    writeFile("empty", "");
    makeDir("dir");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0); // opening it would block
#endif
    const bool haveLarge = sparseFile("int_max", INT_MAX) && sparseFile("two_gib", std::uintmax_t(1) << 31);

    const struct {
        const char *name;
        std::string path;
        bool ok;
        int size;
    } kRows[] = {
        {"regular", path("five"), true, 5},
        {"empty", path("empty"), true, 0},
        {"directory", path("dir"), false, 0},
#ifndef _WIN32
        {"fifo", path("fifo"), false, 0},
#endif
        {"character device", kNullDevice, false, 0},
        {"missing", path("missing"), false, 0},
        {"empty path", "", false, 0},
        {"largest int", haveLarge ? path("int_max") : std::string(), haveLarge, INT_MAX},
        {"2 GiB", haveLarge ? path("two_gib") : std::string(), false, 0},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        int size = -7;
        const EerrNo rc = ZubGetFileSize(row.path.c_str(), size);
        EXPECT_EQ(rc == ERR_OK, row.ok);
        EXPECT_EQ(size, row.ok ? row.size : -7); // untouched on failure
    }

    // Any size in 64 bits: past 2 and 4 GiB too, where 32 bits wrap.
    const bool haveHuge = haveLarge && sparseFile("five_gib", (std::uintmax_t(5) << 30) + 3);
    const struct {
        const char *name;
        std::string path;
        bool ok;
        int64_t size;
    } kRows64[] = {
        {"regular", path("five"), true, 5},
        {"directory", path("dir"), false, 0},
        {"missing", path("missing"), false, 0},
        {"2 GiB", haveLarge ? path("two_gib") : std::string(), haveLarge, int64_t(1) << 31},
        {"5 GiB and 3 bytes", haveHuge ? path("five_gib") : std::string(), haveHuge, (int64_t(5) << 30) + 3},
    };
    for (const auto &row : kRows64) {
        SCOPED_TRACE(row.name);
        int64_t size = -7;
        const EerrNo rc = ZubGetFileSize64(row.path.c_str(), size);
        EXPECT_EQ(rc == ERR_OK, row.ok);
        EXPECT_EQ(size, row.ok ? row.size : -7);
    }
    if (!haveLarge)
        std::printf("note: sparse 2 GiB files not possible here; the size limit went untested\n");
}

TEST_F(FsTest, HasDir)
{
    writeFile("file", "x");
    makeDir("dir");
    EXPECT_EQ(ZubHasDir(m_scratch.path().c_str()), ZUB_TRUE);
    EXPECT_EQ(ZubHasDir(path("dir").c_str()), ZUB_TRUE);
    EXPECT_EQ(ZubHasDir(path("file").c_str()), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(path("missing").c_str()), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(""), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(nullptr), ZUB_FALSE);
}

TEST_F(FsTest, CurrDirEndsInSeparator)
{
    const fs::path old = fs::current_path();
    const fs::path real = fs::canonical(m_scratch.path());
    fs::current_path(real);
    std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
    const EerrNo rc = ZubGetCurrDir(s.get());
    fs::current_path(old);
    EXPECT_EQ(rc, ERR_OK);
    EXPECT_EQ(std::string(s->c_str()), real.string() + kSeparator);
    EXPECT_NE(ZubGetCurrDir(nullptr), ERR_OK);
}

#ifdef _WIN32
TEST(AppDataPath, FollowsAppData)
{
    const struct {
        const char *name;
        const char *appData;
        bool ok;
        const char *expect;
    } kRows[] = {
        {"set", "C:\\Users\\u\\AppData\\Roaming", true, "C:\\Users\\u\\AppData\\Roaming\\"},
        {"with separator", "C:\\Users\\u\\AppData\\Roaming\\", true, "C:\\Users\\u\\AppData\\Roaming\\"},
        {"with slash", "C:/data/", true, "C:/data/"},
        {"unset", nullptr, false, ""},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        ScopedEnv appData("APPDATA", row.appData);
        std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
        s->init("stale");
        EXPECT_EQ(ZubGetAppDataPath(*s) == ERR_OK, row.ok);
        EXPECT_STREQ(s->c_str(), row.expect);
    }
}
#else
TEST(AppDataPath, FollowsXdgThenHome)
{
    const struct {
        const char *name;
        const char *xdg;
        const char *home;
        bool ok;
        const char *expect;
    } kRows[] = {
        {"xdg", "/data/u", "/home/u", true, "/data/u/"},
        {"xdg with separator", "/data/u/", "/home/u", true, "/data/u/"},
        {"relative xdg ignored", "rel/data", "/home/u", true, "/home/u/.local/share/"},
        {"empty xdg ignored", "", "/home/u", true, "/home/u/.local/share/"},
        {"home only", nullptr, "/home/u", true, "/home/u/.local/share/"},
        {"home with separator", nullptr, "/", true, "/.local/share/"},
        {"neither", nullptr, nullptr, false, ""},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        ScopedEnv xdg("XDG_DATA_HOME", row.xdg);
        ScopedEnv home("HOME", row.home);
        std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
        s->init("stale");
        EXPECT_EQ(ZubGetAppDataPath(*s) == ERR_OK, row.ok);
        EXPECT_STREQ(s->c_str(), row.expect);
    }
}
#endif

} // namespace
