// The row ids of a view's records, in the view's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zub3/zub_big_mem.h"

// While each id is one more than the one before (every record in the
// store's order, as Open and Query / All show them) only the first and the
// count are kept, else each of them: 8 bytes a row at most.
class Crow_ids {
public:
    size_t size() const { return m_ids.empty() ? m_count : m_ids.size(); }
    int64_t at(size_t place) const { return m_ids.empty() ? m_first + static_cast<int64_t>(place) : m_ids[place]; }
    void append(int64_t rowid);
    void clear();
    void swap(Crow_ids &other);
    // Holds no more room than its ids take.
    void trim() { m_ids.shrink_to_fit(); }
    size_t bytes() const { return m_ids.capacity() * sizeof(int64_t); }

private:
    std::vector<int64_t, Czub_big_allocator<int64_t>> m_ids;
    int64_t m_first = 0;
    size_t m_count = 0;
};
