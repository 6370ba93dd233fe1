/*
 * Joins the last message and the table's note, leaving out whichever is empty.
 */
#include "tallix/core/status_line.h"

void Cstatus_line::say(const std::string &text, bool warning)
{
    m_said = text;
    m_warning = warning;
}

std::string Cstatus_line::text() const
{
    if (m_note.empty())
        return m_said;
    return m_said.empty() ? m_note : m_said + ". " + m_note;
}
