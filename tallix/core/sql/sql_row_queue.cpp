/*
 * Passes column names and rows between two threads, with each method touching the shared members
 * only under m_lock.
 */
#include "tallix/core/sql_row_queue.h"

#include <algorithm>
#include <utility>

void Csql_row_queue::putColumns(std::vector<std::string> &&names)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_columns = std::move(names);
    m_columnsCame = true;
}

void Csql_row_queue::put(Csql_shown_row &&row)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.push_back(std::move(row));
}

Csql_row_queue::Cpiece Csql_row_queue::take(int maxRows)
{
    Cpiece piece;
    std::lock_guard<std::mutex> hold(m_lock);
    piece.columnsCame = m_columnsCame;
    // The flag, not the list, marks arrival, so an empty list of names is also reported once.
    m_columnsCame = false;
    piece.names.swap(m_columns);
    // A negative maxRows counts as 0 before the cast, which would make it huge; 500 asked with 20
    // queued reserves 20.
    piece.cells.reserve(std::min<size_t>(static_cast<size_t>(std::max(maxRows, 0)), m_rows.size()));
    for (; piece.rows < maxRows && !m_rows.empty(); ++piece.rows) {
        Csql_shown_row &row = m_rows.front();
        piece.lines += row.line;
        piece.cells.push_back(std::move(row.cells));
        m_rows.pop_front();
    }
    return piece;
}

void Csql_row_queue::dropRows()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Column names not yet taken stay for the next take.
    m_rows.clear();
}

void Csql_row_queue::clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.clear();
    m_columns.clear();
    m_columnsCame = false;
}
