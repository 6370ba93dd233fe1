/*
 * Reverses the order of records by filling a vector and moving it to a temporary file each time it
 * is full. The replay walks the vector backwards, then the runs from last to first.
 */
#include "newest_first.h"

#include <algorithm>

Cnewest_first::~Cnewest_first()
{
    if (m_spill)
        std::fclose(m_spill);
}

bool Cnewest_first::add(const Ccdr_record &record)
{
    if (m_records.size() == m_inMemory) {
        if (!m_spill)
            m_spill = std::tmpfile(); // gone with the process, however it ends
        if (!m_spill ||
            std::fwrite(m_records.data(), sizeof(Ccdr_record), m_records.size(), m_spill) != m_records.size())
            return false;
        ++m_runs;
        m_records.clear();
    }
    if (m_records.capacity() == 0)
        m_records.reserve(std::min<size_t>(m_inMemory, 4096));
    m_records.push_back(record);
    return true;
}

bool Cnewest_first::replay(const std::function<bool(const Ccdr_record &)> &onRecord)
{
    for (size_t i = m_records.size(); i-- > 0;) {
        if (!onRecord(m_records[i]))
            return true;
    }
    // With room for 3 and records 1 to 7, memory gives 7, then run 1 gives 6, 5, 4 and run 0 gives
    // 3, 2, 1. Loading a run overwrites m_records, so replay comes once, after the last add.
    for (size_t run = m_runs; run-- > 0;) {
        m_records.resize(m_inMemory);
        const long long offset = static_cast<long long>(run) * static_cast<long long>(m_inMemory * sizeof(Ccdr_record));
        if (fseeko(m_spill, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(m_records.data(), sizeof(Ccdr_record), m_inMemory, m_spill) != m_inMemory)
            return false;
        for (size_t i = m_inMemory; i-- > 0;) {
            if (!onRecord(m_records[i]))
                return true;
        }
    }
    return true;
}
