/*
 * Draws one status line over itself while files are read, and wipes it in end(). file() sets the
 * name that the next reach() prints, and m_drawn keeps end() from sending escape codes when
 * nothing was drawn.
 */
#include "report_progress.h"

#include <unistd.h>

#include "tallix/core/grouped_count.h"

namespace {

const auto kQuiet = std::chrono::seconds(1);
const auto kEvery = std::chrono::milliseconds(200);

} // namespace

bool ReportProgressWanted()
{
    return isatty(STDERR_FILENO) == 1;
}

Creport_progress::Creport_progress(FILE *err, bool shown)
    : m_err(err), m_shown(shown), m_start(std::chrono::steady_clock::now()), m_last(m_start)
{
}

Creport_progress::~Creport_progress()
{
    end();
}

void Creport_progress::file(const std::string &name)
{
    m_name = name;
}

void Creport_progress::reach(uint64_t done, uint64_t total, int64_t records)
{
    if (!m_shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    // m_last starts equal to m_start, so the first line waits for the full second; later ones come
    // at least 200 ms apart, however often reach() is called.
    if (now - m_start < kQuiet || now - m_last < kEvery)
        return;
    m_last = now;
    std::string line = m_name + ": " + CdrGroupedCount(records) + " calls";
    if (total > 0)
        line += ", " + std::to_string(done * 100 / total) + "%";
    // \r and erase to the end of the line: one line, redrawn.
    std::fprintf(m_err, "\r%s\033[K", line.c_str());
    std::fflush(m_err);
    m_drawn = true;
}

void Creport_progress::end()
{
    if (!m_drawn)
        return;
    std::fprintf(m_err, "\r\033[K");
    std::fflush(m_err);
    m_drawn = false;
}
