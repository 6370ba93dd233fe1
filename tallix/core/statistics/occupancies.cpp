#include "occupancies.h"

namespace {

const int kLineBits = 20;
const int64_t kTimeReach = int64_t(1) << 43;

} // namespace

bool Coccupancies::packable(int64_t time, uint32_t line)
{
    return time >= -kTimeReach && time < kTimeReach && line < (uint32_t(1) << kLineBits);
}

uint64_t Coccupancies::pack(int64_t time, uint32_t line)
{
    return static_cast<uint64_t>(time + kTimeReach) << kLineBits | line;
}

Coccupancies::Cend Coccupancies::unpack(uint64_t packed)
{
    return Cend{static_cast<int64_t>(packed >> kLineBits) - kTimeReach,
                static_cast<uint32_t>(packed & ((uint64_t(1) << kLineBits) - 1))};
}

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
