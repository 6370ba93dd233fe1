/*
 * Holds ids as a run, first and count, until one breaks it, then as a full list until cleared or
 * swapped.
 */
#include "tallix/core/row_ids.h"

#include <utility>

void Crow_ids::append(int64_t rowid)
{
    // Ids 5, 6, 7 are kept as first 5, count 3; a 9 then makes the list 5, 6, 7, 9.
    if (m_ids.empty() && (m_count == 0 || rowid == m_first + static_cast<int64_t>(m_count))) {
        if (m_count++ == 0)
            m_first = rowid;
        return;
    }
    // Out of the run: every id from now on, those of the run first.
    if (m_ids.empty()) {
        m_ids.reserve(m_count + 1);
        for (size_t i = 0; i < m_count; ++i)
            m_ids.push_back(m_first + static_cast<int64_t>(i));
    }
    m_ids.push_back(rowid);
}

void Crow_ids::clear()
{
    m_ids.clear();
    m_ids.shrink_to_fit();
    m_first = 0;
    m_count = 0;
}

void Crow_ids::swap(Crow_ids &other)
{
    m_ids.swap(other.m_ids);
    std::swap(m_first, other.m_first);
    std::swap(m_count, other.m_count);
}
