// Records given in file order, given back last first, in bounded memory:
// the table shows the newest record on top, and a month of records does
// not fit in memory.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "tallix/core/cdr_record.h"

class Cnewest_first {
public:
    // Up to `inMemory` records are kept in memory; each further run of
    // that many goes to a temporary file, read back run by run, last first.
    explicit Cnewest_first(size_t inMemory = kDefaultInMemory) : m_inMemory(inMemory ? inMemory : 1) {}
    ~Cnewest_first();
    Cnewest_first(const Cnewest_first &) = delete;
    Cnewest_first &operator=(const Cnewest_first &) = delete;

    // False when a full run could not be put aside (no temporary file).
    bool add(const Ccdr_record &record);
    // Gives every record, the last added first, until onRecord says false.
    // False when the temporary file could not be read back.
    bool replay(const std::function<bool(const Ccdr_record &)> &onRecord);

    // 128 MiB of records.
    static const size_t kDefaultInMemory = (128u << 20) / sizeof(Ccdr_record);

private:
    size_t m_inMemory;
    std::vector<Ccdr_record> m_records;
    FILE *m_spill = nullptr;
    size_t m_runs = 0; // runs of m_inMemory records in m_spill
};
