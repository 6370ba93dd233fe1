/*
 * Saves in steps: open() creates a temporary file in the target's folder, the caller writes to
 * stream(), and commit() flushes, syncs, closes and renames it over the target. A non-null
 * m_stream means a save is under way; a non-empty m_temp names a file still to be removed. A
 * failed write, sync, close or rename ends in fail(), which keeps the reason and discards the
 * rest.
 */
#include "tallix/core/safe_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tallix/core/regular_file.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A symbolic link is replaced through, as writing to it in place would.
std::string resolvedTarget(const char *target)
{
#ifndef _WIN32
    struct stat st;
    // A rename onto the link would replace the link itself. With a link to /b/day.csv, the
    // temporary file goes into /b and the link stays.
    if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(target, real))
            return real;
    }
#endif
    return target;
}

std::string tempNameBeside(const std::string &target)
{
    // Shared by the whole process, so two threads saving one target get different names:
    // day.csv.tmp-812-0 and day.csv.tmp-812-1.
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return target + ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter++);
}

bool replaceFile(const char *from, const char *to)
{
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

} // namespace

Csafe_file::~Csafe_file()
{
    discard();
}

bool Csafe_file::fail(int error)
{
    m_error = std::strerror(error);
    discard();
    return false;
}

bool Csafe_file::open(const char *target)
{
    discard();
    m_error.clear();
    m_target = resolvedTarget(target);
#ifndef _WIN32
    // A directory cannot be replaced by a file; say so before writing it all.
    struct stat st;
    if (stat(m_target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(EISDIR);
#endif
    // A name already taken (EEXIST) leads to the next counter value; any other error ends the
    // attempts.
    for (int attempt = 0; attempt < 100 && !m_stream; ++attempt) {
        m_temp = tempNameBeside(m_target);
        m_stream = std::fopen(m_temp.c_str(), "wbx"); // never reuse a file that is there
        if (!m_stream && errno != EEXIST)
            break;
    }
    if (!m_stream) {
        const int error = errno;
        // Cleared before fail(), whose discard() would otherwise remove a file this object did not
        // create.
        m_temp.clear();
        return fail(error);
    }
    m_buffer = GiveStreamBuffer(m_stream);
#ifndef _WIN32
    // The saved file keeps the permissions the old one had.
    if (stat(m_target.c_str(), &st) == 0)
        fchmod(fileno(m_stream), st.st_mode & 07777);
#endif
    return true;
}

bool Csafe_file::checkWrites()
{
    if (!m_stream)
        return false;
    if (std::ferror(m_stream))
        return fail(errno ? errno : EIO);
    return true;
}

bool Csafe_file::commit()
{
    if (!m_stream)
        return false;
    if (!checkWrites())
        return false;
    // Keeps an older errno from being reported as the flush's; EIO stands in when none is set.
    errno = 0;
    if (std::fflush(m_stream) != 0)
        return fail(errno ? errno : EIO);
#ifdef _WIN32
    if (_commit(_fileno(m_stream)) != 0)
        return fail(errno ? errno : EIO);
#else
    if (fsync(fileno(m_stream)) != 0)
        return fail(errno ? errno : EIO);
#endif
    // fclose ends the stream even when it fails, so the member is cleared first and discard()
    // cannot close it twice.
    FILE *stream = m_stream;
    m_stream = nullptr;
    const int closed = std::fclose(stream);
    m_buffer.reset();
    if (closed != 0) {
        const int error = errno ? errno : EIO;
        std::remove(m_temp.c_str());
        m_temp.clear();
        return fail(error);
    }
    if (!replaceFile(m_temp.c_str(), m_target.c_str())) {
#ifdef _WIN32
        const int error = EACCES;
#else
        const int error = errno;
#endif
        std::remove(m_temp.c_str());
        m_temp.clear();
        return fail(error);
    }
    // The name is gone after the rename, so discard() has nothing to remove.
    m_temp.clear();
    return true;
}

void Csafe_file::discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
        // Freed only after fclose, which may still write from it.
        m_buffer.reset();
    }
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}
