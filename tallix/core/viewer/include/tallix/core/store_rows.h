// The store's rows a table shows: known by their row ids alone, their
// cells read from the store a block of rows at a time as they are looked
// at, made into the table's texts as the column table says, and kept for a
// few dozen blocks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/row_ids.h"

class Ccdr_store;
struct Ccdr_view;

class Cstore_rows {
public:
    // Rows that a block holds, and blocks kept.
    enum { BLOCK_ROWS = 256, BLOCKS_KEPT = 32 };
    // A store that could not answer is asked again this much later.
    enum { RETRY_MS = 100 };

    // store: where the rows come from; none for a table of given rows alone.
    explicit Cstore_rows(Ccdr_store *store);

    Ccdr_store *store() const { return m_store; }
    size_t size() const { return m_rowids.size(); }
    // Bytes spent on finding the rows again.
    size_t bytes() const { return m_rowids.bytes(); }

    // Forgets the rows; the new rows from now on are those the store gains
    // after its last one now.
    void clear();

    // The view's row ids into coming, as the store gives them; every row
    // keepGoing(rows so far) may stop it there. False when the store
    // refused the view (why in error). Read aside, for a table must not
    // show rows its views were not told of: adopt() then makes them the
    // rows, in place of those there were.
    bool readView(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing, Crow_ids &coming,
                  std::string *error);
    void adopt(Crow_ids &coming);

    // The rows the store has gained since the last taken, into coming: at
    // most every so often (the table lays its rows out anew each time, the
    // more rows the longer it takes; a look that found none counts too)
    // unless now. False when none are due or the store gave none; append()
    // then adds them after the others.
    bool readNewRows(bool now, std::vector<int64_t> &coming);
    void append(const std::vector<int64_t> &coming);

    // The cell of the row at this place, the column in the table's order;
    // empty for a row the store no longer holds. Null while the store
    // cannot answer at once (its indexes are being built, the SQL console
    // runs a statement): takeMissed() then says so once, and the cell is
    // worth asking again RETRY_MS later.
    const std::string *cell(size_t place, int column);
    bool takeMissed();

private:
    struct Cblock {
        size_t first = 0;               // the place of its first row
        std::vector<std::string> cells; // row by row, the table's columns in order
        uint64_t used = 0;
    };
    const Cblock *blockOf(size_t place);
    void forgetBlocks();

    Ccdr_store *m_store;
    Crow_ids m_rowids;       // in the view's order
    int64_t m_lastRowid = 0; // the rows after this one are new
    std::vector<Cblock> m_cache;
    uint64_t m_uses = 0;
    bool m_missed = false;
    bool m_taken = false; // new rows taken since clear()
    std::chrono::steady_clock::time_point m_takenAt;
};
