// velmora_console as a user runs it: a separate process whose standard
// output is read through a pipe, with HOME and XDG_STATE_HOME in a
// temporary directory. Every wait is bounded.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ostrand/events.h"
#include "test_support.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
const std::chrono::seconds kWait(15); // generous: the sanitizer build is slow

// One run of the program.
class Console {
public:
    Console(const std::string &home, const std::string &state, std::vector<std::string> args = {})
    {
        std::vector<std::string> env = {"HOME=" + home, "XDG_STATE_HOME=" + state};
        // Keep what the system and the sanitizers need; nothing else leaks in.
        for (const char *keep : {"PATH", "TZ", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char *v = getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
        }
        args.insert(args.begin(), VELMORA_CONSOLE_PATH);
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            dup2(fds[1], 1);
            int devNull = open("/dev/null", O_RDONLY);
            if (devNull >= 0)
                dup2(devNull, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        m_out = fds[0];
    }

    ~Console()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    bool started() const { return m_pid > 0 && m_out >= 0; }
    pid_t pid() const { return m_pid; }
    const std::string &output() const { return m_text; }
    bool atEof() const { return m_eof; }

    // Reads until done(output) holds, the output ends, or the deadline.
    bool readUntil(const std::function<bool(const std::string &)> &done, Clock::time_point deadline)
    {
        while (!done(m_text)) {
            if (m_eof || !readSome(deadline))
                return false;
        }
        return true;
    }
    bool readLines(size_t n)
    {
        return readUntil([n](const std::string &s) { return splitCrLfLines(s).size() >= n; }, Clock::now() + kWait);
    }
    bool readToEnd()
    {
        Clock::time_point deadline = Clock::now() + kWait;
        while (!m_eof) {
            if (!readSome(deadline))
                return false;
        }
        return true;
    }

    // The wait status, or -1 when it did not end in time (it is killed then).
    int waitEnd(std::chrono::milliseconds limit = kWait)
    {
        Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_reaped = true;
                return status;
            }
            if (r < 0 || Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool hasEnded()
    {
        int status = 0;
        if (!m_reaped && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_status = status;
        }
        return m_reaped;
    }
    int endStatus() const { return m_status; }

private:
    bool readSome(Clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd pfd = {m_out, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            return true;
        if (r <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n < 0)
            return errno == EINTR;
        if (n == 0)
            m_eof = true;
        m_text.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
    bool m_eof = false;
    bool m_reaped = false;
    int m_status = 0;
};

bool exitedWithZero(int status)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool hasLineWith(const std::string &out, const std::string &part)
{
    for (const std::string &line : splitCrLfLines(out)) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

class ConsoleHostProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.ok());
        m_home = m_tmp.path() + "/home";
        m_state = m_tmp.path() + "/state";
        m_logDir = m_state + "/velmora/log/";
    }
    std::unique_ptr<Console> launch(std::vector<std::string> args = {})
    {
        auto c = std::make_unique<Console>(m_home, m_state, std::move(args));
        EXPECT_TRUE(c->started());
        return c;
    }
    // Stops a running copy with SIGTERM and checks it ends well.
    void stop(Console &c)
    {
        kill(c.pid(), SIGTERM);
        EXPECT_TRUE(c.readToEnd());
        EXPECT_TRUE(exitedWithZero(c.waitEnd()));
    }

    TempDir m_tmp;
    std::string m_home, m_state, m_logDir;
};

struct SignalCase {
    const char *name;
    int signal;
    std::vector<std::string> args;
};

// Names the case in test listings.
void PrintTo(const SignalCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleHostProgramStop : public ConsoleHostProgram, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ConsoleHostProgramStop, PrintsWellFormedLinesAndEndsWithZero)
{
    const SignalCase &c = GetParam();
    ZubTimestamp from = ZubGetCurrTimestamp();
    auto console = launch(c.args);
    ASSERT_TRUE(console->readUntil([](const std::string &s) { return hasLineWith(s, "%"); }, Clock::now() + kWait))
        << console->output();
    // Let the server tick at least once more, so that it raised more of
    // its events than the first round.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    kill(console->pid(), c.signal);
    ASSERT_TRUE(console->readToEnd()) << console->output();
    int status = console->waitEnd();
    EXPECT_TRUE(exitedWithZero(status)) << "status " << status;
    ZubTimestamp to = ZubGetCurrTimestamp();

    std::string rest;
    std::vector<std::string> lines = splitCrLfLines(console->output(), &rest);
    EXPECT_EQ(rest, "") << "output must end with a whole line";
    ASSERT_GE(lines.size(), 4u) << console->output();
    std::vector<std::string> texts;
    for (const std::string &line : lines) {
        std::string text;
        EXPECT_EQ(checkEventLine(line, from, to, &text), "");
        texts.push_back(text);
        EXPECT_EQ(text.find(OSTRAND_STATS_PREFIX), std::string::npos) << "event of another id printed";
    }
    EXPECT_EQ(texts.front(), OSTRAND_TEXT_STARTED) << "nothing raised before the subscriptions is printed";
    EXPECT_EQ(texts.back(), OSTRAND_TEXT_STOPPED);
    EXPECT_NE(texts[texts.size() - 2].find(c.name), std::string::npos)
        << "the server itself saw the signal: " << texts[texts.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleHostProgramStop,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, {}},
                                           SignalCase{"SIGTERM", SIGTERM, {"--help", "ignored argument"}}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

TEST_F(ConsoleHostProgram, SecondCopyWhileOneRunsEndsAtOnceAndSilently)
{
    auto first = launch();
    ASSERT_TRUE(first->readLines(1)) << first->output();

    auto second = launch();
    EXPECT_TRUE(exitedWithZero(second->waitEnd(std::chrono::seconds(5))));
    EXPECT_TRUE(second->readToEnd());
    EXPECT_EQ(second->output(), "");

    stop(*first);

    // The lock goes with the process: a copy started now runs.
    auto third = launch();
    EXPECT_TRUE(third->readLines(1)) << third->output();
    stop(*third);
    EXPECT_TRUE(hasLineWith(third->output(), OSTRAND_TEXT_STARTED));
}

TEST_F(ConsoleHostProgram, TwoCopiesStartedTogetherExactlyOneRuns)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto a = launch();
        auto b = launch();
        Clock::time_point deadline = Clock::now() + kWait;
        while (!a->hasEnded() && !b->hasEnded() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(a->hasEnded(), b->hasEnded()) << "exactly one of them must end at once";
        Console &quit = a->hasEnded() ? *a : *b;
        Console &runs = a->hasEnded() ? *b : *a;
        EXPECT_TRUE(exitedWithZero(quit.endStatus()));
        EXPECT_TRUE(quit.readToEnd());
        EXPECT_EQ(quit.output(), "");
        EXPECT_TRUE(runs.readLines(1));
        EXPECT_FALSE(runs.hasEnded());
        stop(runs);
    }
}

TEST_F(ConsoleHostProgram, SegvLeavesOneDumpInTheLogDirectory)
{
    auto console = launch();
    ASSERT_TRUE(console->readLines(1)) << console->output();
    kill(console->pid(), SIGSEGV);
    int status = console->waitEnd();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;

    std::vector<std::string> files = listDir(m_logDir);
    ASSERT_EQ(files.size(), 1u);
    std::string expectedStart = "velmora_console-" + std::to_string(console->pid()) + "-";
    EXPECT_EQ(files[0].rfind(expectedStart, 0), 0u) << files[0];
    std::ifstream in(m_logDir + files[0]);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("signal: 11 (SIGSEGV)"), std::string::npos) << content.str();
    EXPECT_NE(content.str().find("sent by pid: " + std::to_string(getpid())), std::string::npos)
        << content.str();
    EXPECT_NE(content.str().find("backtrace:"), std::string::npos);
}

} // namespace
