// The rows of a running statement on their way from the thread that runs it
// to the one that shows them, after the result's column names.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tallix/core/sql_runner.h"

class Csql_row_queue {
public:
    // What one turn of showing takes: the column names once they have come
    // (columnsCame), and the oldest rows, their lines joined in order.
    struct Cpiece {
        bool columnsCame = false;
        std::vector<std::string> names;
        int rows = 0;
        std::string lines;
        std::vector<Csql_cells> cells;
    };

    // The running side.
    void putColumns(std::vector<std::string> &&names);
    void put(Csql_shown_row &&row);

    // The showing side: at most maxRows rows, the column names only in the
    // first piece after they came.
    Cpiece take(int maxRows);
    // The rows that have come, never to be shown (after a stop).
    void dropRows();
    // Everything, names too: what is left once the statement has ended.
    void clear();

private:
    std::mutex m_lock;
    std::deque<Csql_shown_row> m_rows;
    std::vector<std::string> m_columns;
    bool m_columnsCame = false;
};
