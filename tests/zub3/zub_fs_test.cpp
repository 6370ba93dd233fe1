// The file system helpers, in a fresh temporary directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zub3/zub_fs.h"
#include "zub3/zub_str.h"

namespace {

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    std::remove(path);
    return 0;
}

class FsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = testing::TempDir() + "zub3_fs_XXXXXX";
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            ::nftw(m_dir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    std::string path(const char *name) const { return m_dir + "/" + name; }
    void writeFile(const char *name, const std::string &bytes) const
    {
        FILE *f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // A sparse file of the given size; false when the file system refuses.
    bool sparseFile(const char *name, off_t size) const
    {
        const int fd = ::open(path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool ok = ::ftruncate(fd, size) == 0;
        ::close(fd);
        return ok;
    }

    std::string m_dir;
};

TEST_F(FsTest, FileSizeOnlyForRegularFilesThatFitAnInt)
{
    writeFile("five", "12345");
    writeFile("empty", "");
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0); // opening it would block
    const bool haveLarge = sparseFile("int_max", INT_MAX) && sparseFile("two_gib", off_t(1) << 31);

    const struct {
        const char *name;
        std::string path;
        bool ok;
        int size;
    } kRows[] = {
        {"regular", path("five"), true, 5},
        {"empty", path("empty"), true, 0},
        {"directory", path("dir"), false, 0},
        {"fifo", path("fifo"), false, 0},
        {"character device", "/dev/null", false, 0},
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
    if (!haveLarge)
        std::printf("note: sparse 2 GiB files not possible here; the size limit went untested\n");
}

TEST_F(FsTest, HasDir)
{
    writeFile("file", "x");
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
    EXPECT_EQ(ZubHasDir(m_dir.c_str()), ZUB_TRUE);
    EXPECT_EQ(ZubHasDir(path("dir").c_str()), ZUB_TRUE);
    EXPECT_EQ(ZubHasDir(path("file").c_str()), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(path("missing").c_str()), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(""), ZUB_FALSE);
    EXPECT_EQ(ZubHasDir(nullptr), ZUB_FALSE);
}

TEST_F(FsTest, CurrDirEndsInSeparator)
{
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(m_dir.c_str(), real), nullptr);
    ASSERT_EQ(::chdir(real), 0);
    std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
    const EerrNo rc = ZubGetCurrDir(s.get());
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(rc, ERR_OK);
    EXPECT_EQ(std::string(s->c_str()), std::string(real) + "/");
    EXPECT_NE(ZubGetCurrDir(nullptr), ERR_OK);
}

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        const char *old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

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

} // namespace
