/*
 * Sends a command's bytes to the stream given or, with a path, to a Csafe_file that finish()
 * commits or discards. open() comes first, as it switches m_stream to that file. A failed write
 * sticks in m_failed: later writes are skipped and finish() fails.
 */
#include "report_output.h"

#include <cerrno>
#include <cstring>

bool Creport_output::open(std::string &why)
{
    if (!m_path.empty()) {
        if (!m_file.open(m_path.c_str())) {
            why = m_path + ": " + m_file.error();
            return false;
        }
        m_stream = m_file.stream();
    }
    return true;
}

bool Creport_output::write(const char *text, size_t length)
{
    if (m_failed)
        return false;
    const bool whole = std::fwrite(text, 1, length, m_stream) == length;
    // checkWrites() stands first so that it also runs after a short write.
    m_failed = !(m_path.empty() ? whole : m_file.checkWrites() && whole);
    return !m_failed;
}

bool Creport_output::finish(std::string &why)
{
    if (m_path.empty()) {
        if (!m_failed && std::fflush(m_stream) == 0)
            return true;
        why = std::string("standard output: ") + std::strerror(errno);
        return false;
    }
    if (!m_failed && m_file.commit())
        return true;
    why = m_path + ": " + (m_file.error().empty() ? std::string("not written") : m_file.error());
    m_file.discard();
    return false;
}
