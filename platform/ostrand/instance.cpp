#include "ostrand/instance.h"

#include <mutex>
#include <string>

#include "state_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

std::mutex g_mutex;
bool g_holdsLock = false; // guarded by g_mutex; never given up

} // namespace

Ebool VelmoraIsRunning()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_holdsLock)
        return ZUB_FALSE;
#ifdef _WIN32
    // Per session, like the per-user lock file elsewhere. The handle stays
    // open for the life of the process; the system closes it at the end.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\velmora-call-server");
    if (!mutex)
        return ZUB_FALSE;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return ZUB_TRUE;
    }
#else
    std::string path;
    if (OstrandGetStateDir("", path) != ERR_OK)
        return ZUB_FALSE;
    path += "velmora.lock";
    // Not inherited by programs we start: they would keep the lock alive.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return ZUB_FALSE;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        bool taken = errno == EWOULDBLOCK;
        close(fd);
        return taken ? ZUB_TRUE : ZUB_FALSE;
    }
    // fd stays open, and the lock held, until the process ends.
#endif
    g_holdsLock = true;
    return ZUB_FALSE;
}
