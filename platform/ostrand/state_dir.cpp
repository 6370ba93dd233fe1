#include "state_dir.h"

#include <cstdlib>

#include "zub3/zub_fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isDirectory(const std::string &path)
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool makeDirectory(const std::string &path)
{
#ifdef _WIN32
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
    // Logs and the lock are the user's own business.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

// Creates dir and every missing parent; dir ends in a separator.
bool makeDirectories(const std::string &dir)
{
    for (size_t i = 1; i < dir.size(); ++i) {
        if (!ZubIsPathSeparator(dir[i]) || ZubIsPathSeparator(dir[i - 1]))
            continue;
        std::string part = dir.substr(0, i);
#ifdef _WIN32
        if (part.size() == 2 && part[1] == ':')
            continue; // a drive, not a directory to make
#endif
        if (!isDirectory(part) && !makeDirectory(part))
            return false;
    }
    return isDirectory(dir);
}

const char *nonEmptyEnv(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : nullptr;
}

// The base directory under which "velmora" lies, without a final separator
// guaranteed; empty when there is none.
std::string baseDir()
{
#ifdef _WIN32
    if (const char *local = nonEmptyEnv("LOCALAPPDATA"))
        return local;
    if (const char *profile = nonEmptyEnv("USERPROFILE"))
        return std::string(profile) + "\\AppData\\Local";
    return std::string();
#else
    // The XDG rules ignore a relative path here.
    const char *state = nonEmptyEnv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char *home = nonEmptyEnv("HOME");
    std::string homeDir;
    if (home) {
        homeDir = home;
    } else {
        struct passwd pw;
        struct passwd *found = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
            homeDir = found->pw_dir;
    }
    if (homeDir.empty())
        return std::string();
    return homeDir + "/.local/state";
#endif
}

} // namespace

EerrNo OstrandGetStateDir(const char *sub, std::string &dir)
{
    dir = baseDir();
    if (dir.empty())
        return ERR_NOT_FOUND;
    if (!ZubIsPathSeparator(dir.back()))
        dir += OSTRAND_SEP;
    dir += "velmora";
    dir += OSTRAND_SEP;
    dir += sub;
    if (!makeDirectories(dir)) {
        dir.clear();
        return ERR_IO;
    }
    return ERR_OK;
}

EerrNo OstrandGetCdrDir(std::string &dir)
{
    const char sub[] = {'c', 'd', 'r', OSTRAND_SEP, '\0'};
    return OstrandGetStateDir(sub, dir);
}
