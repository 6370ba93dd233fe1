#include "zub3/zub_fs.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "zub3/zub_str.h"

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char kSep = '\\';
#else
const char kSep = '/';
#endif

bool endsWithSeparator(const Czub_tmp_str &str)
{
    const int len = str.getStrLen();
    return len > 0 && ZubIsPathSeparator(str.c_str()[len - 1]);
}

// Sets str to dir with a separator at its end. A directory name that does
// not fit leaves str empty: a cut path would name some other directory.
EerrNo setDirText(Czub_tmp_str &str, const char *dir, const char *tail)
{
    // The results of the appends are not checked one by one: a cut stays marked until the next
    // init, so the single isCut test below catches an overflow in the name, the tail or the
    // separator.
    str.init(dir);
    if (tail != nullptr)
        str.appendText(tail);
    if (!endsWithSeparator(str)) {
        const char sep[2] = {kSep, '\0'};
        str.appendText(sep);
    }
    if (str.isCut()) {
        str.init();
        return ERR_TOO_LONG;
    }
    return ERR_OK;
}

// stat() and never open(): opening a FIFO would block, and a device could
// have side effects.
#ifdef _WIN32
typedef struct _stat64 StatBuf;
bool statPath(const char *path, StatBuf &st)
{
    return _stat64(path, &st) == 0;
}
bool isDir(const StatBuf &st)
{
    return (st.st_mode & _S_IFMT) == _S_IFDIR;
}
bool isRegular(const StatBuf &st)
{
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
#else
typedef struct stat StatBuf;
bool statPath(const char *path, StatBuf &st)
{
    return ::stat(path, &st) == 0;
}
bool isDir(const StatBuf &st)
{
    return S_ISDIR(st.st_mode);
}
bool isRegular(const StatBuf &st)
{
    return S_ISREG(st.st_mode);
}
#endif

} // namespace

Ebool ZubHasDir(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return ZUB_FALSE;
    StatBuf st;
    return statPath(path, st) && isDir(st) ? ZUB_TRUE : ZUB_FALSE;
}

EerrNo ZubGetFileSize64(const char *path, int64_t &size)
{
    if (path == nullptr || path[0] == '\0')
        return ERR_INVALID;
    StatBuf st;
    if (!statPath(path, st))
        return ERR_NOT_FOUND;
    if (!isRegular(st) || st.st_size < 0)
        return ERR_INVALID;
    size = static_cast<int64_t>(st.st_size);
    return ERR_OK;
}

EerrNo ZubGetFileSize(const char *path, int &size)
{
    int64_t size64 = 0;
    const EerrNo rc = ZubGetFileSize64(path, size64);
    if (rc != ERR_OK)
        return rc;
    if (size64 > INT_MAX)
        return ERR_TOO_LONG;
    size = static_cast<int>(size64);
    return ERR_OK;
}

EerrNo ZubGetCurrDir(Czub_tmp_str *str)
{
    if (str == nullptr)
        return ERR_INVALID;
    str->init();
#ifdef _WIN32
    const DWORD need = GetCurrentDirectoryA(0, nullptr); // includes the zero
    if (need == 0)
        return ERR_FAIL;
    char *buf = static_cast<char *>(std::malloc(need));
    if (buf == nullptr)
        return ERR_NO_MEMORY;
    const DWORD got = GetCurrentDirectoryA(need, buf);
    EerrNo rc = ERR_FAIL;
    // On success the count leaves out the zero, so it is below need. A count of need or more means
    // the directory changed to a longer one between the two calls, and buf holds no usable path.
    if (got != 0 && got < need)
        rc = setDirText(*str, buf, nullptr);
    std::free(buf);
    return rc;
#else
    // The text cannot be longer than a Czub_tmp_str holds anyway.
    size_t cap = 256;
    for (;;) {
        char *buf = static_cast<char *>(std::malloc(cap));
        if (buf == nullptr)
            return ERR_NO_MEMORY;
        if (::getcwd(buf, cap) != nullptr) {
            const EerrNo rc = setDirText(*str, buf, nullptr);
            std::free(buf);
            return rc;
        }
        // Saved before free, which may overwrite errno.
        const int err = errno;
        std::free(buf);
        if (err != ERANGE)
            return ERR_FAIL;
        // The buffer grows 256, 512, 1024 and so on while getcwd reports ERANGE. Once one of at
        // least CAPACITY bytes was too small, the path could not fit in str either, so the loop
        // ends.
        if (cap >= static_cast<size_t>(Czub_tmp_str::CAPACITY))
            return ERR_TOO_LONG;
        cap *= 2;
    }
#endif
}

EerrNo ZubGetAppDataPath(Czub_tmp_str &str)
{
    str.init();
#ifdef _WIN32
    const char *appData = std::getenv("APPDATA");
    if (appData == nullptr || appData[0] == '\0')
        return ERR_NOT_FOUND;
    return setDirText(str, appData, nullptr);
#else
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return setDirText(str, xdg, nullptr);
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return ERR_NOT_FOUND;
    const size_t homeLen = std::strlen(home);
    const bool slash = home[homeLen - 1] == '/';
    // "/home/u" and "/home/u/" both give "/home/u/.local/share/". The test for an empty HOME above
    // keeps homeLen - 1 from wrapping.
    return setDirText(str, home, slash ? ".local/share/" : "/.local/share/");
#endif
}

bool ZubIsPathSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}
