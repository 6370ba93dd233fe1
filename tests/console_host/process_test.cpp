// velmora_console as a user runs it: a separate process whose standard
// output is read through a pipe (or goes to a file), with HOME and
// XDG_STATE_HOME in a temporary directory. Every wait is bounded.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ostrand/events.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/cdr_record.h"
#include "test_support.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
const std::chrono::seconds kWait(15); // generous: the sanitizer build is slow

// One run of the program. With stdoutPath its standard output goes to that
// file instead of the pipe, which then only ends; with stderrPath its
// standard error goes to that file instead of the test's.
class Console {
public:
    Console(const std::string &home, const std::string &state, std::vector<std::string> args = {},
            std::vector<std::string> env = {}, const std::string &stdoutPath = std::string(),
            const std::string &stderrPath = std::string())
    {
        env.push_back("HOME=" + home);
        env.push_back("XDG_STATE_HOME=" + state);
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
        int outFile = stdoutPath.empty() ? -1 : open(stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
        int errFile =
            stderrPath.empty() ? -1 : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            dup2(outFile >= 0 ? outFile : fds[1], 1);
            if (errFile >= 0)
                dup2(errFile, 2);
            int devNull = open("/dev/null", O_RDONLY);
            if (devNull >= 0)
                dup2(devNull, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        if (outFile >= 0)
            close(outFile);
        if (errFile >= 0)
            close(errFile);
        if (m_pid < 0 || (!stdoutPath.empty() && outFile < 0) || (!stderrPath.empty() && errFile < 0)) {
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

    // The reader goes away: from now on every write to the pipe fails.
    void closeOutput()
    {
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
        m_eof = true;
    }

    // Reads for a while: false once the output ended or nothing came in time.
    bool readFor(Clock::time_point deadline) { return !m_eof && readSome(deadline); }
    // Hands over the whole lines read so far and forgets them, so that long
    // output is checked as it comes instead of held.
    std::string takeWholeLines()
    {
        size_t end = m_text.rfind("\r\n");
        if (end == std::string::npos)
            return std::string();
        std::string lines = m_text.substr(0, end + 2);
        m_text.erase(0, end + 2);
        return lines;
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
        char buf[65536];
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

std::string describeStatus(int status)
{
    if (status == -1)
        return "did not end in time";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Write calls the process has made so far, failed ones included; -1 when
// the system does not tell.
long long writeCalls(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:")
            return value;
    }
    return -1;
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
    std::unique_ptr<Console> launch(std::vector<std::string> args = {}, std::vector<std::string> env = {},
                                    const std::string &stdoutPath = std::string(),
                                    const std::string &stderrPath = std::string())
    {
        auto c =
            std::make_unique<Console>(m_home, m_state, std::move(args), std::move(env), stdoutPath, stderrPath);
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
                                           SignalCase{"SIGTERM", SIGTERM, {"ignored argument", "-", "--", "--help"}},
                                           SignalCase{"SIGHUP", SIGHUP, {}}),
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

// Checks the lines of a run with made-up call traffic as they come: each
// line whole, each worker's events all there and in order.
class TrafficLines {
public:
    TrafficLines(int workers, ZubTimestamp from) : m_from(from), m_next(workers + 1, 1) {}

    void feed(const std::string &lines)
    {
        ZubTimestamp to = ZubGetCurrTimestamp();
        for (const std::string &line : splitCrLfLines(lines))
            check(line, to);
    }

    long long eventsOf(int worker) const { return m_next[worker] - 1; }
    long long workerEvents() const
    {
        long long sum = 0;
        for (size_t w = 1; w < m_next.size(); ++w)
            sum += eventsOf(static_cast<int>(w));
        return sum;
    }
    long long cutLines() const { return m_cut; }
    const std::vector<std::string> &serverTexts() const { return m_serverTexts; }
    const std::vector<std::string> &faults() const { return m_faults; }

private:
    // The buffer of one line holds 4096 bytes with its "\r\n" and final NUL.
    static const size_t kLongestLine = 4096 - 3;

    void check(const std::string &line, ZubTimestamp to)
    {
        std::string text;
        std::string fault = checkEventLine(line, m_from, to, &text);
        if (fault.empty() && line.size() > kLongestLine)
            fault = "line longer than " + std::to_string(kLongestLine) + " bytes";
        if (fault.empty() && text.rfind("Worker ", 0) == 0)
            fault = checkWorkerText(line, text);
        else if (fault.empty())
            m_serverTexts.push_back(text);
        if (!fault.empty() && m_faults.size() < 10)
            m_faults.push_back(fault.substr(0, 300));
    }

    std::string checkWorkerText(const std::string &line, const std::string &text)
    {
        int worker = 0;
        long long event = 0;
        int head = 0;
        if (sscanf(text.c_str(), "Worker %d event %lld: %n", &worker, &event, &head) != 2 || head == 0)
            return "no worker head in \"" + text + "\"";
        if (worker < 1 || worker >= static_cast<int>(m_next.size()))
            return "unknown worker in \"" + text + "\"";
        if (event != m_next[worker])
            return "worker " + std::to_string(worker) + ": event " + std::to_string(event) + " where " +
                   std::to_string(m_next[worker]) + " was due";
        m_next[worker] = event + 1;
        if (text.find("Worker ", 1) != std::string::npos || text.find("  |  ") != std::string::npos)
            return "two events in one line: \"" + text + "\"";
        if (line.size() == kLongestLine)
            ++m_cut;
        else if (text.back() != '.')
            return "text cut short: \"" + text + "\"";
        return std::string();
    }

    ZubTimestamp m_from;
    std::vector<long long> m_next; // per worker (from 1), the event due next
    long long m_cut = 0;
    std::vector<std::string> m_serverTexts;
    std::vector<std::string> m_faults;
};

TEST_F(ConsoleHostProgram, EightBusyWorkersForTenSecondsThenSigtermLeaveWholeLines)
{
    const int kWorkers = 8;
    ZubTimestamp from = ZubGetCurrTimestamp();
    auto console = launch({}, {"VELMORA_SIM_WORKERS=" + std::to_string(kWorkers)});
    TrafficLines lines(kWorkers, from);

    Clock::time_point stopAt = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < stopAt && console->readFor(stopAt))
        lines.feed(console->takeWholeLines());
    ASSERT_FALSE(console->atEof()) << "the console ended by itself";
    kill(console->pid(), SIGTERM);
    ASSERT_TRUE(console->readToEnd());
    int status = console->waitEnd();
    EXPECT_TRUE(exitedWithZero(status)) << "status " << status;
    lines.feed(console->takeWholeLines());
    EXPECT_EQ(console->output(), "") << "output must end with a whole line";

    EXPECT_TRUE(lines.faults().empty()) << ::testing::PrintToString(lines.faults());
    for (int w = 1; w <= kWorkers; ++w)
        EXPECT_GE(lines.eventsOf(w), 64) << "worker " << w << " hardly ran";
    EXPECT_GT(lines.cutLines(), 0) << "no event was longer than a line";

    const std::vector<std::string> &texts = lines.serverTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), OSTRAND_TEXT_STARTED);
    EXPECT_EQ(texts.back(), OSTRAND_TEXT_STOPPED);
    // The server's own count: every event its workers raised was printed.
    EXPECT_EQ(texts[texts.size() - 2], "Simulated call traffic ended after " +
                                           std::to_string(lines.workerEvents()) + " events");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Stop requested (SIGTERM), shutting down"), texts.end());
    std::cout << "[ info ] " << lines.workerEvents() << " events from " << kWorkers << " workers, "
              << lines.cutLines() << " cut to the line length\n";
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

// The reader takes one line and goes away (a closed pipe into tee or less,
// a FIFO reader that quits): every later line fails to print. The server
// goes on, and SIGINT still stops it in order.
TEST_F(ConsoleHostProgram, ReaderThatGoesAwayAfterOneLineStopsNothing)
{
    auto console = launch({}, {"VELMORA_SIM_WORKERS=4"});
    ASSERT_TRUE(console->readLines(1)) << console->output();
    console->closeOutput();
    const long long writesAtClose = writeCalls(console->pid());
    ASSERT_GE(writesAtClose, 0) << "no write count in /proc";

    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until && !console->hasEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(console->hasEnded()) << describeStatus(console->endStatus());
    EXPECT_GT(writeCalls(console->pid()), writesAtClose) << "nothing was printed after the reader left";

    kill(console->pid(), SIGINT);
    const int status = console->waitEnd();
    EXPECT_TRUE(exitedWithZero(status)) << describeStatus(status);
    EXPECT_TRUE(listDir(m_logDir).empty()) << "it crashed";
}

// Standard output that takes nothing, like a full disk behind a redirect:
// every line fails with ENOSPC. The server goes on; SIGTERM stops it.
TEST_F(ConsoleHostProgram, OutputThatCannotBeWrittenStopsNothing)
{
    auto console = launch({}, {"VELMORA_SIM_WORKERS=4"}, "/dev/full");
    const long long kFailedLines = 1000;
    const Clock::time_point deadline = Clock::now() + kWait;
    long long writes = 0;
    while ((writes = writeCalls(console->pid())) < kFailedLines && Clock::now() < deadline && !console->hasEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(console->hasEnded()) << describeStatus(console->endStatus());
    ASSERT_GE(writes, kFailedLines) << "it hardly tried to print";

    kill(console->pid(), SIGTERM);
    const int status = console->waitEnd();
    EXPECT_TRUE(exitedWithZero(status)) << describeStatus(status);
    EXPECT_TRUE(listDir(m_logDir).empty()) << "it crashed";
}

// SIGTERM sent a few times while the program is still starting up, from
// the moment it has taken its lock (the first thing it leaves on disk): no
// signal may kill it, none may be lost; the server it then starts stops in
// order. A state directory many levels deep makes the rest of the start-up
// take a while (each level is looked at again), so the signals land in it.
TEST_F(ConsoleHostProgram, SigtermBurstRightAtStartEndsWithZero)
{
    for (int level = 0; level < 800; ++level)
        m_state += "/d";
    const std::string lockFile = m_state + "/velmora/velmora.lock";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto console = launch();
        const Clock::time_point deadline = Clock::now() + kWait;
        struct stat st;
        while (stat(lockFile.c_str(), &st) != 0 && Clock::now() < deadline && !console->hasEnded()) {
        }
        ASSERT_EQ(stat(lockFile.c_str(), &st), 0) << "the program never took its lock";
        for (int i = 0; i < 5; ++i) {
            kill(console->pid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_TRUE(console->readToEnd()) << "it did not stop: " << console->output();
        const int status = console->waitEnd();
        EXPECT_TRUE(exitedWithZero(status)) << describeStatus(status);
        const std::vector<std::string> lines = splitCrLfLines(console->output());
        ASSERT_GE(lines.size(), 2u) << console->output();
        EXPECT_NE(lines[lines.size() - 2].find("Stop requested (SIGTERM)"), std::string::npos) << lines[lines.size() - 2];
        EXPECT_NE(lines.back().find(OSTRAND_TEXT_STOPPED), std::string::npos) << lines.back();
        // The lock file stays behind; the next round must see its own.
        unlink(lockFile.c_str());
    }
}

// What the arguments ask for, and that only a plain run starts the server:
// the others make no state directory, which the server's lock would need.
struct ArgumentCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out; // fragments of standard output; empty: none at all
    std::string err;              // a fragment of the one line on standard error; empty: none at all
};

// Names the case in test listings.
void PrintTo(const ArgumentCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string kVersionLine = "velmora_console " VELMORA_CONSOLE_VERSION "\n";
const std::vector<std::string> kHelpParts = {
    "Usage: velmora_console [OPTION]...\n", "--help", "--version", "VELMORA_SIM_WORKERS",
    "VELMORA_SIM_CALLS_PER_SECOND", "velmora/log/", "velmora/cdr/YYYY-MM-DD.cdr", "crash dump",
};

const ArgumentCase kArguments[] = {
    {"Help", {"--help"}, 0, kHelpParts, ""},
    {"ShortHelp", {"-h", "some argument"}, 0, kHelpParts, ""},
    {"Version", {"--version"}, 0, {kVersionLine}, ""},
    {"FirstOfHelpAndVersionWins", {"--version", "--help"}, 0, {kVersionLine}, ""},
    {"UnknownLong", {"--verbose"}, 2, {}, "unknown option '--verbose' (try 'velmora_console --help')"},
    {"UnknownShort", {"-x"}, 2, {}, "'-x'"},
    {"UnknownBesideHelp", {"--help", "--bogus"}, 2, {}, "'--bogus'"},
    {"UnknownAfterAnArgument", {"file", "-v", "-w"}, 2, {}, "'-v'"},
};

class ConsoleHostProgramArguments : public ConsoleHostProgram, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ConsoleHostProgramArguments, PrintOrRefuseWithoutStartingTheServer)
{
    const ArgumentCase &c = GetParam();
    const std::string errPath = m_tmp.path() + "/stderr.txt";
    auto console = launch(c.args, {}, std::string(), errPath);
    ASSERT_TRUE(console->readToEnd()) << console->output();
    const int status = console->waitEnd();
    ASSERT_NE(status, -1) << "it did not end: the server started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << describeStatus(status);

    const std::string &out = console->output();
    if (c.out.size() <= 1) {
        EXPECT_EQ(out, c.out.empty() ? std::string() : c.out[0]);
    }
    for (const std::string &part : c.out)
        EXPECT_NE(out.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << out;

    std::ifstream in(errPath);
    std::stringstream errText;
    errText << in.rdbuf();
    const std::string err = errText.str();
    if (c.err.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("velmora_console: "), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        EXPECT_EQ(err.back(), '\n');
    }
    struct stat st;
    EXPECT_NE(stat((m_state + "/velmora").c_str(), &st), 0) << "the server's state directory was made";
}

INSTANTIATE_TEST_SUITE_P(Arguments, ConsoleHostProgramArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.name); });

// Without workers the server makes up no calls: no CDR directory, and not
// a word of simulated calls, even when a rate is set.
TEST_F(ConsoleHostProgram, NoWorkersNoCallRecords)
{
    for (const std::vector<std::string> &env :
         {std::vector<std::string>{}, std::vector<std::string>{"VELMORA_SIM_CALLS_PER_SECOND=100"},
          std::vector<std::string>{"VELMORA_SIM_WORKERS=0", "VELMORA_SIM_CALLS_PER_SECOND=100"}}) {
        SCOPED_TRACE(::testing::PrintToString(env));
        auto console = launch({}, env);
        ASSERT_TRUE(console->readUntil([](const std::string &s) { return hasLineWith(s, "%"); }, Clock::now() + kWait))
            << console->output();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        stop(*console);
        EXPECT_FALSE(hasLineWith(console->output(), "Simulated")) << console->output();
        struct stat st;
        EXPECT_NE(stat((m_state + "/velmora/cdr").c_str(), &st), 0) << "a CDR directory was made";
    }
}

// The local date of a time as the day files are named.
std::string localDate(int64_t time)
{
    const time_t t = static_cast<time_t>(time);
    struct tm parts;
    char text[16] = "";
    if (localtime_r(&t, &parts))
        strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

struct CallsCase {
    const char *name;
    std::string workers, perSecond; // the variables' values
    int seconds;                    // the run's length
    int expectedPerSecond;
};

// Names the case in test listings.
void PrintTo(const CallsCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleHostProgramCalls : public ConsoleHostProgram, public ::testing::WithParamInterface<CallsCase> {};

// The server's CDR files as the viewer reads them.
TEST_P(ConsoleHostProgramCalls, RecordsOfTheRunAtItsRate)
{
    const CallsCase &c = GetParam();
    const int64_t from = time(nullptr);
    const Clock::time_point started = Clock::now();
    // The events go as fast as they are printed: away with them.
    auto console = launch({}, {"VELMORA_SIM_WORKERS=" + c.workers, "VELMORA_SIM_CALLS_PER_SECOND=" + c.perSecond},
                          "/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(c.seconds));
    ASSERT_FALSE(console->hasEnded()) << describeStatus(console->endStatus());
    kill(console->pid(), SIGTERM);
    const int status = console->waitEnd();
    const double ran = std::chrono::duration<double>(Clock::now() - started).count();
    const int64_t to = time(nullptr);
    EXPECT_TRUE(exitedWithZero(status)) << describeStatus(status);

    const std::string dir = m_state + "/velmora/cdr/";
    const std::vector<std::string> files = listDir(dir);
    ASSERT_FALSE(files.empty()) << "no CDR file in " << dir;
    long long records = 0;
    int alerted = 0, answered = 0, unanswered = 0;
    std::vector<std::pair<int64_t, int>> steps; // the calls' setups (+1) and releases (-1)
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(name.size(), 14u);
        ASSERT_EQ(name.substr(10), ".cdr");
        struct stat st;
        ASSERT_EQ(stat((dir + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size % 439, 0) << "not whole records";
        FILE *file = fopen((dir + name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Ccdr_record r;
        long long inFile = 0;
        ECdrBinaryRead read;
        while ((read = CdrReadBinaryRecord(file, &r)) == CDR_BIN_RECORD) {
            ++inFile;
            SCOPED_TRACE("record " + std::to_string(inFile));
            ASSERT_EQ(r.version, 5u);
            ASSERT_TRUE(r.isValid());
            ASSERT_TRUE((r.flags & CDRF_SETUP_TIME) && (r.flags & CDRF_RELEASE_TIME)) << std::hex << r.flags;
            ASSERT_GE(r.setup_time, from);
            ASSERT_LE(r.release_time, to);
            ASSERT_LE(r.setup_time, r.release_time);
            if (r.flags & CDRF_ALERT_TIME) {
                ASSERT_LE(r.setup_time, r.alert_time);
                ASSERT_LE(r.alert_time, r.release_time);
                ++alerted;
            }
            if (r.release_time > r.setup_time) {
                steps.push_back({r.setup_time, 1});
                steps.push_back({r.release_time, -1});
            }
            if (r.flags & CDRF_CONNECT_TIME) {
                ASSERT_TRUE(r.flags & CDRF_ALERT_TIME);
                ASSERT_LE(r.alert_time, r.connect_time);
                ASSERT_LE(r.connect_time, r.release_time);
                ASSERT_EQ(r.duration, r.release_time - r.connect_time);
                ++answered;
            } else {
                ASSERT_EQ(r.duration, 0u);
                ++unanswered;
            }
            ASSERT_EQ(localDate(r.release_time) + ".cdr", name) << "in the file of another day";
        }
        fclose(file);
        EXPECT_EQ(read, CDR_BIN_END);
        EXPECT_EQ(inFile * 439, st.st_size);
        records += inFile;

        // As Open reads it: every record, and nothing that looks damaged.
        Ccdr_read_report report;
        ASSERT_EQ(CdrCheckFile((dir + name).c_str(), report), CDR_READ_DONE);
        EXPECT_EQ(report.records(), inFile);
        EXPECT_TRUE(report.isClean()) << report.text();
    }
    // The first call is set up at the start, then one every 1/rate
    // seconds, from some time after the launch until some time before the
    // end; each has its record by the end.
    EXPECT_GE(records, static_cast<long long>(c.expectedPerSecond * (ran - 1.0)));
    EXPECT_LE(records, static_cast<long long>(c.expectedPerSecond * ran) + 1);
    // Calls set up in a run of seconds have rung, and some were refused,
    // but few were answered and over by its end: those in progress end at
    // the stop.
    EXPECT_GT(alerted, 0);
    EXPECT_GT(unanswered, 0);
    // Never more calls at once than the server's 30 channels, a call ending
    // at t and one set up at t not together.
    std::sort(steps.begin(), steps.end());
    int atOnce = 0, most = 0;
    for (const auto &s : steps)
        most = std::max(most, atOnce += s.second);
    EXPECT_LE(most, 30);
    std::cout << "[ info ] " << records << " records in " << ran << " s, " << answered << " answered, at most "
              << most << " at once\n";
}

INSTANTIATE_TEST_SUITE_P(Rates, ConsoleHostProgramCalls,
                         ::testing::Values(CallsCase{"ThreeWorkersTwentyASecond", "3", "20", 4, 20},
                                           CallsCase{"MistypedRateIsTheDefault", "2", "20x", 3, 10}),
                         [](const ::testing::TestParamInfo<CallsCase> &info) { return std::string(info.param.name); });

} // namespace
