#include "occupancies.h"

void Coccupancies::reserve(size_t occupancies)
{
    m_packedStarts.reserve(occupancies);
    m_packedEnds.reserve(occupancies);
}

void Coccupancies::unpackAll()
{
    for (uint64_t start : m_packedStarts)
        m_starts.push_back(unpack(start));
    for (uint64_t end : m_packedEnds)
        m_ends.push_back(unpack(end));
    Cvector<uint64_t>().swap(m_packedStarts);
    Cvector<uint64_t>().swap(m_packedEnds);
    m_packed = false;
}

void Coccupancies::add(int64_t start, int64_t end, uint32_t line)
{
    if (m_packed && !(packable(start, line) && packable(end, line)))
        unpackAll();
    if (m_packed) {
        m_packedStarts.push_back(pack(start, line));
        m_packedEnds.push_back(pack(end, line));
    } else {
        m_starts.push_back(Cend{start, line});
        m_ends.push_back(Cend{end, line});
    }
}
