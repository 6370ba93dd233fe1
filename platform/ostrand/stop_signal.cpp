#include "stop_signal.h"

#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

enum { REASON_NONE, REASON_CODE, REASON_SIGINT, REASON_SIGTERM, REASON_SIGHUP, REASON_CTRL_C, REASON_CTRL_BREAK,
       REASON_CLOSE };
const char *const kReasons[] = {"",       "stop requested", "SIGINT",     "SIGTERM",
                                "SIGHUP", "Ctrl+C",         "Ctrl+Break", "console closed"};

// Set on a request once a server has finished stopping for it: the next
// server must not take it as its own.
const int kAnswered = 0x100;
const int kReasonMask = 0xff;

// What asked for the stop, as an index into kReasons (0: nobody yet), with
// kAnswered. Set inside signal handlers, so a lock-free atomic.
std::atomic<int> g_state{REASON_NONE};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free flag");

// Keeps the first request a server has not answered yet; a request that a
// finished server answered gives way to a new one. Safe in a signal handler.
void noteRequest(int reason)
{
    int state = g_state.load();
    while ((state == REASON_NONE || (state & kAnswered)) && !g_state.compare_exchange_weak(state, reason)) {
    }
}

int currentReason()
{
    return g_state.load() & kReasonMask;
}

std::once_flag g_installOnce;
bool g_installed = false;

#ifdef _WIN32

HANDLE g_stopEvent = nullptr; // manual reset: stays set once asked
HANDLE g_doneEvent = nullptr;

// How long closing the console may wait for the server's last events; the
// system ends the process a few seconds after the close anyway.
const DWORD kCloseWaitMs = 4000;

BOOL WINAPI onConsoleControl(DWORD type)
{
    int reason;
    switch (type) {
    case CTRL_C_EVENT: reason = REASON_CTRL_C; break;
    case CTRL_BREAK_EVENT: reason = REASON_CTRL_BREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: reason = REASON_CLOSE; break;
    default: return FALSE;
    }
    noteRequest(reason);
    SetEvent(g_stopEvent);
    if (reason == REASON_CLOSE)
        WaitForSingleObject(g_doneEvent, kCloseWaitMs);
    return TRUE;
}

void install()
{
    g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent || !g_doneEvent)
        return;
    g_installed = SetConsoleCtrlHandler(onConsoleControl, TRUE) != FALSE;
}

#else

int g_pipe[2] = {-1, -1};

void onStopSignal(int sig)
{
    int savedErrno = errno;
    noteRequest(sig == SIGINT ? REASON_SIGINT : sig == SIGHUP ? REASON_SIGHUP : REASON_SIGTERM);
    char byte = 1;
    // Non-blocking: a full pipe already wakes the waiter.
    ssize_t written = write(g_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void install()
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sa.sa_flags = SA_RESTART; // the rest of the process need not see EINTR
    sigemptyset(&sa.sa_mask);
    // A closed terminal (SIGHUP) stops the server as orderly as SIGTERM.
    g_installed = sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0 &&
                  sigaction(SIGHUP, &sa, nullptr) == 0;
}

void wake()
{
    if (g_pipe[1] >= 0) {
        char byte = 1;
        ssize_t written = write(g_pipe[1], &byte, 1);
        (void)written;
    }
}

#endif

} // namespace

bool OstrandStopInstall()
{
    std::call_once(g_installOnce, install);
    return g_installed;
}

void OstrandStopReset()
{
    OstrandStopInstall();
#ifdef _WIN32
    if (g_doneEvent)
        ResetEvent(g_doneEvent);
#endif
    // A request that no server answered yet came in while this one was
    // being set up: it is meant for this server and stays.
    int state = g_state.load();
    if (!(state & kAnswered) || !g_state.compare_exchange_strong(state, REASON_NONE))
        return;
#ifdef _WIN32
    if (g_stopEvent)
        ResetEvent(g_stopEvent);
#else
    if (g_pipe[0] >= 0) {
        char buf[64];
        while (read(g_pipe[0], buf, sizeof buf) > 0) {
        }
    }
#endif
}

void OstrandStopRequest()
{
    noteRequest(REASON_CODE);
#ifdef _WIN32
    if (g_stopEvent)
        SetEvent(g_stopEvent);
#else
    wake();
#endif
}

bool OstrandStopWait(int timeoutMs)
{
    if (currentReason() != REASON_NONE)
        return true;
#ifdef _WIN32
    if (g_stopEvent)
        WaitForSingleObject(g_stopEvent, static_cast<DWORD>(timeoutMs));
    else
        Sleep(static_cast<DWORD>(timeoutMs));
#else
    if (g_pipe[0] >= 0) {
        // The byte is left in the pipe: every later wait sees it at once.
        struct pollfd pfd;
        pfd.fd = g_pipe[0];
        pfd.events = POLLIN;
        pfd.revents = 0;
        int ready = poll(&pfd, 1, timeoutMs); // EINTR is just a short wait
        if (ready > 0 && currentReason() == REASON_NONE) {
            // A byte left over from a request that a reset forgot: drop it,
            // or every later wait would return at once.
            char buf[64];
            while (read(g_pipe[0], buf, sizeof buf) > 0) {
            }
        }
    } else {
        usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    }
#endif
    return currentReason() != REASON_NONE;
}

const char *OstrandStopReason()
{
    return kReasons[currentReason()];
}

void OstrandStopDone()
{
    int state = g_state.load();
    while (state != REASON_NONE && !(state & kAnswered) && !g_state.compare_exchange_weak(state, state | kAnswered)) {
    }
#ifdef _WIN32
    if (g_doneEvent)
        SetEvent(g_doneEvent);
#endif
}
