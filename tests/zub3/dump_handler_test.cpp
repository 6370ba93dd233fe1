// dump_install_handler: each kind of crash leaves exactly one dump file,
// and the process still ends by the crash's signal.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "stack_overflow.h"
#include "test_support.h"
#include "zub3/zub_dump.h"
#include "zub3/zub_thread.h"

namespace {

void noCoreFile()
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// A write the compiler and the sanitizers cannot see coming: the page is
// mapped, but without access.
void faultOnProtectedPage()
{
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

class OverflowingThread : public Czub_thread {
public:
    ~OverflowingThread() override { waitExit(); }

protected:
    void threadMain() override { overflowStack(); }
};

void overflowOnZubThread()
{
    OverflowingThread th;
    th.start();
    th.waitExit();
}

void twoThreadsFaultAtOnce()
{
    std::atomic<int> ready{0};
    auto crash = [&ready] {
        ready++;
        while (ready.load() < 2) {
        }
        faultOnProtectedPage();
    };
    std::thread a(crash), b(crash);
    a.join();
    b.join();
}

void raiseBus() { raise(SIGBUS); }
void raiseFpe() { raise(SIGFPE); }
void raiseIll() { raise(SIGILL); }
void callAbort() { abort(); }

struct CrashCase {
    const char *name;
    void (*crash)();
    int signal;
    const char *signalText;
};

// Names the case in test listings.
void PrintTo(const CrashCase &c, std::ostream *os)
{
    *os << c.name;
}

const CrashCase kCrashes[] = {
    {"ProtectedPageWrite", faultOnProtectedPage, SIGSEGV, "signal: 11 (SIGSEGV)"},
    {"StackOverflowOnMainThread", overflowStack, SIGSEGV, "signal: 11 (SIGSEGV)"},
    {"StackOverflowOnZubThread", overflowOnZubThread, SIGSEGV, "signal: 11 (SIGSEGV)"},
    {"TwoThreadsFaultAtOnce", twoThreadsFaultAtOnce, SIGSEGV, "signal: 11 (SIGSEGV)"},
    {"Abort", callAbort, SIGABRT, "signal: 6 (SIGABRT)"},
    {"Bus", raiseBus, SIGBUS, "signal: 7 (SIGBUS)"},
    {"FloatingPoint", raiseFpe, SIGFPE, "signal: 8 (SIGFPE)"},
    {"IllegalInstruction", raiseIll, SIGILL, "signal: 4 (SIGILL)"},
};

class ConsoleHostDumpHandler : public ::testing::TestWithParam<CrashCase> {
protected:
    // The child of each death test is forked ("fast" style), so it writes
    // into this very directory; no other thread runs at that moment.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    TempDir m_dir;
};

TEST_P(ConsoleHostDumpHandler, CrashLeavesOneDumpAndEndsByTheSignal)
{
    const CrashCase &c = GetParam();
    const std::string dir = m_dir.path();
    EXPECT_EXIT(
        {
            noCoreFile();
            if (dump_install_handler(dir.c_str()) != ERR_OK)
                _exit(3);
            c.crash();
            _exit(4);
        },
        ::testing::KilledBySignal(c.signal), "");

    std::vector<std::string> files = listDir(dir);
    ASSERT_EQ(files.size(), 1u);
    const std::string &name = files[0];
    EXPECT_EQ(name.rfind("zub3_tests-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".dump") << name;

    std::ifstream in(dir + "/" + name);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    EXPECT_NE(text.find(c.signalText), std::string::npos) << text;
    EXPECT_EQ(text.find("signal: "), text.rfind("signal: ")) << "written more than once:\n" << text;
    size_t backtrace = text.find("backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << text;
    EXPECT_GT(text.size(), backtrace + 12) << "no frames written:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Crashes, ConsoleHostDumpHandler, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase> &info) { return std::string(info.param.name); });

TEST(ConsoleHostDumpInstall, RefusesMissingAndTooDeepDirectories)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dump_install_handler(nullptr), ERR_INVALID);
    EXPECT_EQ(dump_install_handler(""), ERR_INVALID);
    EXPECT_EQ(dump_install_handler((dir.path() + "/missing").c_str()), ERR_NOT_FOUND);

    // A directory whose dump file names would not fit a path.
    std::string deep = dir.path();
    while (deep.size() < 4050) {
        deep += "/" + std::string(std::min<size_t>(200, 4050 - deep.size()), 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep.size();
    }
    EXPECT_EQ(dump_install_handler(deep.c_str()), ERR_TOO_LONG);
}

} // namespace
