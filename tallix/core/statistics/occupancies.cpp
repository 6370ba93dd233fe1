/*
 * Stores occupancies packed until one does not fit, then moves all of them to the wide form for
 * good; m_packed tells add and sweep which form holds them.
 */
#include "occupancies.h"

#include <limits>

void Coccupancies::reserve(size_t occupancies)
{
    m_packedStarts.reserve(occupancies);
    m_lengths.reserve(occupancies);
    if (m_keyed)
        m_keys.reserve(occupancies);
}

void Coccupancies::unpackAll()
{
    for (size_t i = 0; i < m_packedStarts.size(); ++i) {
        const Cend start = unpack(m_packedStarts[i]);
        m_starts.push_back(start);
        m_ends.push_back(start.time + int64_t(m_lengths[i]));
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    Cvector<uint64_t>().swap(m_packedStarts);
    Cvector<uint32_t>().swap(m_lengths);
    m_packed = false;
}

void Coccupancies::add(int64_t start, int64_t end, uint32_t line, uint32_t key)
{
    // Unpacking comes before the new one is stored, so the two forms never mix.
    if (m_packed && !(packable(start, line) && packable(end, line) &&
                      static_cast<uint64_t>(end - start) <= std::numeric_limits<uint32_t>::max()))
        unpackAll();
    if (m_packed) {
        m_packedStarts.push_back(pack(start, line));
        m_lengths.push_back(static_cast<uint32_t>(end - start));
    } else {
        m_starts.push_back(Cend{start, line});
        m_ends.push_back(end);
    }
    if (m_keyed)
        m_keys.push_back(key);
}
