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

// What asked for the stop, as an index into kReasons; 0: nobody yet. Set
// inside signal handlers, so a lock-free atomic.
std::atomic<int> g_reason{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free flag");

enum { REASON_NONE, REASON_CODE, REASON_SIGINT, REASON_SIGTERM, REASON_CTRL_C, REASON_CTRL_BREAK, REASON_CLOSE };
const char *const kReasons[] = {"", "stop requested", "SIGINT", "SIGTERM", "Ctrl+C", "Ctrl+Break", "console closed"};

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
    int none = REASON_NONE;
    g_reason.compare_exchange_strong(none, reason);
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
    int none = REASON_NONE;
    g_reason.compare_exchange_strong(none, sig == SIGINT ? REASON_SIGINT : REASON_SIGTERM);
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
    g_installed = sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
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
    g_reason = REASON_NONE;
#ifdef _WIN32
    if (g_stopEvent)
        ResetEvent(g_stopEvent);
    if (g_doneEvent)
        ResetEvent(g_doneEvent);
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
    int none = REASON_NONE;
    g_reason.compare_exchange_strong(none, REASON_CODE);
#ifdef _WIN32
    if (g_stopEvent)
        SetEvent(g_stopEvent);
#else
    wake();
#endif
}

bool OstrandStopWait(int timeoutMs)
{
    if (g_reason.load() != REASON_NONE)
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
        if (ready > 0 && g_reason.load() == REASON_NONE) {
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
    return g_reason.load() != REASON_NONE;
}

const char *OstrandStopReason()
{
    return kReasons[g_reason.load()];
}

void OstrandStopDone()
{
#ifdef _WIN32
    if (g_doneEvent)
        SetEvent(g_doneEvent);
#endif
}
