#include "print_event.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

void preparePrintOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#else
    signal(SIGPIPE, SIG_IGN);
#endif
}

void printEvent(Czub_obj *a, const char *text, uintptr_t c)
{
    (void)a;
    (void)c;
    Czub_tmp_str dateTime;
    ZubGetDateTimeStr(ZubGetCurrTimestamp(), dateTime);

    char line[4096];
    memset(line, 0, sizeof line);
    Czub_tmp_str_proxy out(line, sizeof line);
    static const char kSeparator[] = "  |  ";
    static const char kLineEnd[] = "\r\n";
    out.append("%s", dateTime.c_str());
    out.append("%s", kSeparator);
    // Cut the text, not the line end: a line without it would run into the
    // next one.
    const char *body = text ? text : "";
    size_t used = static_cast<size_t>(out.getStrLen()) + (sizeof kLineEnd - 1) + 1;
    size_t room = used < sizeof line ? sizeof line - used : 0;
    size_t bodyLen = strnlen(body, room);
    out.appendText(body, static_cast<int>(bodyLen));
    out.append("%s", kLineEnd);

    if (printf("%s", out.c_str()) < 0 || fflush(stdout) != 0)
        clearerr(stdout); // dropped; the stream stays usable for the next line
}
