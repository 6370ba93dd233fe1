// The stand-in call server: its log directory, its single-instance lock and
// the events of its run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "call_traffic.h"
#include "ostrand/ostrand.h"
#include "test_support.h"
#include "zub3/zub_event.h"
#include "zub3/zub_str.h"

namespace {

// stat follows symbolic links, so a link to a directory counts as one. st is read only once stat
// has succeeded, and a missing path simply gives false.
bool isDir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets HOME and XDG_STATE_HOME for one test and puts the old values back.
class EnvGuard {
public:
    EnvGuard() : m_home(save("HOME")), m_state(save("XDG_STATE_HOME")) {}
    ~EnvGuard()
    {
        restore("HOME", m_home);
        restore("XDG_STATE_HOME", m_state);
    }

private:
    // set tells an unset variable from one set to an empty text. Both have an empty value, but
    // putting back an unset one with setenv would leave it defined.
    struct Saved {
        bool set;
        std::string value;
    };
    static Saved save(const char *name)
    {
        // The value is copied into a string at once, because the pointer getenv gives may go stale
        // with the next setenv or unsetenv.
        const char *v = getenv(name);
        return Saved{v != nullptr, v ? v : ""};
    }
    static void restore(const char *name, const Saved &s)
    {
        if (s.set)
            setenv(name, s.value.c_str(), 1);
        else
            unsetenv(name);
    }
    Saved m_home, m_state;
};

struct LogDirCase {
    const char *name;
    const char *state; // XDG_STATE_HOME below the temp dir; "=" + value: as is; null: unset
    const char *expected; // below the temp dir
};

// Names the case in test listings.
void PrintTo(const LogDirCase &c, std::ostream *os)
{
    *os << c.name;
}

// Unset, empty and relative values all fall back to .local/state below HOME. The two absolute ones
// are used as given, and a trailing slash must not come out doubled.
const LogDirCase kLogDirs[] = {
    {"StateHome", "/state", "/state/velmora/log/"},
    {"StateHomeWithSlash", "/state/", "/state/velmora/log/"},
    {"Unset", nullptr, "/home/.local/state/velmora/log/"},
    {"Empty", "=", "/home/.local/state/velmora/log/"},
    {"RelativeIsIgnored", "=relative/state", "/home/.local/state/velmora/log/"},
};

class ConsoleHostLogDir : public ::testing::TestWithParam<LogDirCase> {};

TEST_P(ConsoleHostLogDir, CreatedAndEndsInASeparator)
{
    const LogDirCase &c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    EnvGuard env;
    // HOME points into the temp dir in each case, so a fallback never touches the real home. The
    // directory is not made here: DbGetLogDir has to create the whole chain.
    setenv("HOME", (tmp.path() + "/home").c_str(), 1);
    // The null test comes first, since the next branch reads the first character. With "=" the
    // value set is the empty text after the sign; with "=relative/state" it is "relative/state",
    // without the temp dir in front.
    if (!c.state)
        unsetenv("XDG_STATE_HOME");
    else if (c.state[0] == '=')
        setenv("XDG_STATE_HOME", c.state + 1, 1);
    else
        setenv("XDG_STATE_HOME", (tmp.path() + c.state).c_str(), 1);

    Czub_tmp_str dir;
    ASSERT_EQ(DbGetLogDir(dir), ERR_OK);
    EXPECT_EQ(std::string(dir.c_str()), tmp.path() + c.expected);
    EXPECT_TRUE(isDir(dir.c_str()));
    EXPECT_FALSE(isDir("relative")) << "a relative state home must not be created";
}

INSTANTIATE_TEST_SUITE_P(Environments, ConsoleHostLogDir, ::testing::ValuesIn(kLogDirs),
                         [](const ::testing::TestParamInfo<LogDirCase> &info) { return std::string(info.param.name); });

TEST(ConsoleHostLogDirFailure, StateHomeThatIsAFileGivesAnErrorAndNoText)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    EnvGuard env;
    std::string file = tmp.path() + "/plain_file";
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // variable names it. No directory can be created below a plain file.
    std::ofstream(file) << "not a directory";
    setenv("XDG_STATE_HOME", file.c_str(), 1);
    Czub_tmp_str dir;
    // The earlier text shows that a failing call empties its result and does not merely leave it
    // alone.
    dir.init("stale");
    EXPECT_NE(DbGetLogDir(dir), ERR_OK);
    EXPECT_STREQ(dir.c_str(), "");
}

TEST(ConsoleHostInstance, HoldsAnExclusiveLockBesideTheLogDirectory)
{
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    EnvGuard env;
    setenv("XDG_STATE_HOME", tmp.path().c_str(), 1);
    // ZUB_FALSE means that no other instance runs. The first call also takes the lock and keeps
    // it, or the flock further down would succeed.
    EXPECT_EQ(VelmoraIsRunning(), ZUB_FALSE);
    EXPECT_EQ(VelmoraIsRunning(), ZUB_FALSE) << "the holder asking again is still the server";

    // Any other open of the lock file, in this process or another, is refused.
    int fd = open((tmp.path() + "/velmora/velmora.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to one open of the file, so a second open conflicts even within the
    // same process. LOCK_NB makes the call fail at once where it would otherwise wait for ever.
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

// Everything the server raises, in order.
struct EventLog : Czub_obj {
    EventLog() : Czub_obj(ZubGetGlobalObjID(), nullptr) {}
    std::mutex mutex;
    bool recording = false;
    std::vector<std::pair<uintptr_t, std::string>> events;

    // The flag and the list change under one lock, so an event raised meanwhile falls wholly
    // before or wholly after the reset.
    void reset(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        recording = on;
        events.clear();
    }
    // Gives a copy, so a test can walk the events without the lock while the server goes on adding
    // to the list.
    std::vector<std::pair<uintptr_t, std::string>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

// s is the object handed over at subscription, here an EventLog each time, which is what makes the
// cast valid. The text is copied into the list and must not be null.
void logEvent(Czub_obj *s, const char *text, uintptr_t event)
{
    EventLog *log = static_cast<EventLog *>(s);
    std::lock_guard<std::mutex> lock(log->mutex);
    if (log->recording)
        log->events.emplace_back(event, text);
}

EventLog &serverEvents()
{
    // A static is initialised once, so the subscriptions are made once however many tests call
    // this. A second set would log each event twice and upset the exact counts and orders checked
    // below.
    static EventLog *log = [] {
        EventLog *l = new EventLog; // the bus keeps it: never freed
        ZubSubEvent(OSTRAND_EV_SERVER_STATE, l, logEvent);
        ZubSubEvent(OSTRAND_EV_STATUS, l, logEvent);
        ZubSubEvent(OSTRAND_EV_STATS, l, logEvent);
        return l;
    }();
    return *log;
}

struct StopCase {
    const char *name;
    int signal; // 0: requestStop
    const char *reason;
};

// Names the case in test listings.
void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.name;
}

// The reason is looked up with case. "stop requested" does not match "Stop requested (SIGTERM),
// shutting down", so a signal's text cannot pass for that of requestStop.
const StopCase kStops[] = {
    {"RequestStop", 0, "stop requested"},
    {"Sigint", SIGINT, "SIGINT"},
    {"Sigterm", SIGTERM, "SIGTERM"},
    {"Sighup", SIGHUP, "SIGHUP"},
};

class ConsoleHostServer : public ::testing::TestWithParam<StopCase> {};

TEST_P(ConsoleHostServer, RaisesItsEventsAndStops)
{
    const StopCase &c = GetParam();
    EventLog &log = serverEvents();
    // Recording starts before the server is built, because its constructor already raises the
    // status event expected at the front.
    log.reset(true);
    {
        // The server lives in this inner block, so it is destroyed before the log is read and
        // anything its destructor raises is checked as well.
        Capp app;
        ASSERT_EQ(app.Run(), ERR_OK);
        EXPECT_EQ(app.Run(), ERR_INVALID);
        // Wait for a stats event after the first round: the server ticks.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each poll counts afresh from the whole log, so nothing is counted twice. The deadline
        // turns a server that does not tick into a failed assertion, not a hang. A third stats
        // event within one 50 ms poll would end the loop at 3 and fail the check for exactly 2.
        int stats = 0;
        while (stats < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stats = 0;
            for (auto &e : log.snapshot())
                stats += e.first == OSTRAND_EV_STATS;
        }
        ASSERT_EQ(stats, 2);
        EXPECT_TRUE(app.isRunning());
        // The signal goes to the test program itself. The server must have its handlers in place
        // by now, since the default action of these signals ends the process.
        if (c.signal)
            kill(getpid(), c.signal);
        else
            app.requestStop();
        app.waitExit();
        EXPECT_FALSE(app.isRunning());
    }
    auto events = log.snapshot();
    log.reset(false);

    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().first, OSTRAND_EV_STATUS) << "the constructor reports the set-up";
    std::vector<std::string> states;
    bool percent = false;
    for (auto &e : events) {
        if (e.first == OSTRAND_EV_SERVER_STATE)
            states.push_back(e.second);
        else if (e.first == OSTRAND_EV_STATUS)
            percent = percent || e.second.find('%') != std::string::npos;
        else if (e.first == OSTRAND_EV_STATS)
            EXPECT_EQ(e.second.rfind(OSTRAND_STATS_PREFIX, 0), 0u) << e.second;
        else
            ADD_FAILURE() << "unexpected event " << e.first;
    }
    EXPECT_EQ(states, (std::vector<std::string>{OSTRAND_TEXT_STARTED, OSTRAND_TEXT_STOPPED}));
    EXPECT_TRUE(percent) << "a status text holding '%'";
    EXPECT_EQ(events.back().second, OSTRAND_TEXT_STOPPED);
    // The cause is reported just before the final stopped text. The size check above keeps this
    // index in range.
    const std::string &last = events[events.size() - 2].second;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(Stops, ConsoleHostServer, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// A program catches the stop signals first thing; a SIGTERM that comes
// before its server is built is not lost: that server stops by itself.
TEST(ConsoleHostServerStart, StopAskedBeforeTheServerExistsStopsIt)
{
    EventLog &log = serverEvents();
    // This has to precede the kill: without a handler SIGTERM would end the test program.
    ASSERT_TRUE(OstrandCatchStopSignals());
    kill(getpid(), SIGTERM);
    log.reset(true);
    {
        Capp app;
        ASSERT_EQ(app.Run(), ERR_OK);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app.isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Sampled before requestStop, which is then called in either case so that waitExit returns
        // even if the early signal was lost.
        const bool stoppedByItself = !app.isRunning();
        app.requestStop();
        app.waitExit();
        EXPECT_TRUE(stoppedByItself) << "the early SIGTERM was forgotten";
    }
    auto events = log.snapshot();
    log.reset(false);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().second, OSTRAND_TEXT_STOPPED);
    EXPECT_EQ(events[events.size() - 2].second, "Stop requested (SIGTERM), shutting down");
}

TEST(ConsoleHostSimWorkers, OnlyAWholeNumberInRangeAsksForWorkers)
{
    // Workers range from 1 to 64, and anything else gives 0. Signs, blanks and trailing characters
    // are refused, "08" is read as decimal 8, and a number too large for an integer gives 0 as
    // well.
    struct Case {
        const char *value; // null: unset
        int workers;
    } const cases[] = {
        {nullptr, 0}, {"", 0},    {"1", 1},     {"8", 8},   {"64", 64}, {"0", 0},
        {"65", 0},    {"-1", 0},  {"+8", 0},    {" 8", 0},  {"8 ", 0},  {"8x", 0},
        {"0x8", 0},   {"08", 8},  {"99999999999999999999", 0},
    };
    const char *old = getenv("VELMORA_SIM_WORKERS");
    const std::string saved = old ? old : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
        if (c.value)
            setenv("VELMORA_SIM_WORKERS", c.value, 1);
        else
            unsetenv("VELMORA_SIM_WORKERS");
        EXPECT_EQ(OstrandSimWorkers(), c.workers);
    }
    // old is only compared with null here. The text it pointed to may be gone after the setenv
    // calls in the loop, which is why saved holds a copy.
    if (old)
        setenv("VELMORA_SIM_WORKERS", saved.c_str(), 1);
    else
        unsetenv("VELMORA_SIM_WORKERS");
}

} // namespace
