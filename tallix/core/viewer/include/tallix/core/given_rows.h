// Rows given as their cells' texts, kept whole and compact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "zub3/zub_big_mem.h"

// Each row's cell texts (UTF-8) lie back to back in large blocks, added at
// O(1) a row. Cells of digits and a few signs (numbers, addresses) are kept
// two characters to a byte, date-times as numbers, and a date-time on the
// same day as the one before it in its row as its time of day alone.
class Cgiven_rows {
public:
    enum { COLUMNS = CDR_COLUMNS };
    // Longer cells are cut here.
    enum { MAX_CELL = 255 };

    Cgiven_rows();
    ~Cgiven_rows();
    Cgiven_rows(const Cgiven_rows &) = delete;
    Cgiven_rows &operator=(const Cgiven_rows &) = delete;

    // Rows held, in the order added.
    size_t size() const { return m_rowOffsets.size(); }
    // cells[i] is column i's text; a null cell is empty.
    void add(const char *const cells[COLUMNS]);
    // The cell of the row added index-th.
    std::string cell(size_t index, int column) const;
    // Forgets every row and gives their room back.
    void clear();

private:
    const unsigned char *rowAt(size_t index) const;
    unsigned char *reserveRow(size_t bytes);
    void freeBlocks();

    // Rows lie in pieces of a block and never cross a piece's end, so a row
    // is found by its piece, looked up among the pieces' first rows, and
    // its two-byte offset in that piece: far less than a pointer per row.
    std::vector<unsigned char *> m_blocks;
    std::vector<size_t> m_pieceFirstRows; // piece p: block p / pieces a block, in order
    size_t m_pieceUsed;
    std::vector<uint16_t, Czub_big_allocator<uint16_t>> m_rowOffsets; // in the order added
};
