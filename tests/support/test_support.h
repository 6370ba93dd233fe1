// Helpers shared by the console host's tests: temporary directories and the
// shape of one printed line.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zub3/zub_time.h"

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
public:
    TempDir()
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/console_host.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~TempDir()
    {
        if (!m_path.empty())
            nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }

private:
    static int removeEntry(const char *path, const struct stat *, int, struct FTW *)
    {
        remove(path);
        return 0;
    }
    std::string m_path;
};

// Names in dir, without "." and "..".
inline std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// Splits printed output into lines at "\r\n"; rest gets what follows the
// last line end (empty when the output ends with one).
inline std::vector<std::string> splitCrLfLines(const std::string &out, std::string *rest = nullptr)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = out.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        lines.push_back(out.substr(pos, end - pos));
        pos = end + 2;
    }
    if (rest)
        *rest = out.substr(pos);
    return lines;
}

// One printed line without its "\r\n": date-time text, "  |  ", text. Gives
// an empty string when it is well formed, with text in *text, and what is
// wrong otherwise. The date-time must read back to a time in [from, to].
inline std::string checkEventLine(const std::string &line, ZubTimestamp from, ZubTimestamp to,
                                  std::string *text)
{
    size_t sep = line.find("  |  ");
    if (sep == std::string::npos)
        return "no separator in \"" + line + "\"";
    if (line.find_first_of("\r\n") != std::string::npos)
        return "stray line break in \"" + line + "\"";
    std::string dateTime = line.substr(0, sep);
    ZubTimestamp ts = 0;
    if (dateTime.empty() || ZubStrToDateTime(dateTime.c_str(), ts) != ERR_OK)
        return "not a date-time: \"" + dateTime + "\"";
    if (ts < from || ts > to)
        return "date-time \"" + dateTime + "\" is not the time of printing";
    *text = line.substr(sep + 5);
    return std::string();
}
