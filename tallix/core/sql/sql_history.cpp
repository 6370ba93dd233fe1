/*
 * Steps through past inputs with one index, m_shown, running from 0 (oldest) to m_entries.size(),
 * where the draft stands.
 */
#include "tallix/core/sql_history.h"

void Csql_history::add(const std::string &input)
{
    if (m_entries.empty() || m_entries.back() != input)
        m_entries.push_back(input);
    // At most one entry was added, so dropping one restores the limit.
    if (m_entries.size() > MAX_ENTRIES)
        m_entries.pop_front();
    m_shown = m_entries.size();
    m_draft.clear();
}

bool Csql_history::older(std::string &text)
{
    if (m_shown == 0)
        return false;
    if (m_shown == m_entries.size())
        m_draft = text;
    text = m_entries[--m_shown];
    return true;
}

bool Csql_history::newer(std::string &text)
{
    if (m_shown >= m_entries.size())
        return false;
    ++m_shown;
    text = m_shown == m_entries.size() ? m_draft : m_entries[m_shown];
    return true;
}
