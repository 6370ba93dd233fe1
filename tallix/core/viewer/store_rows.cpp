#include "tallix/core/store_rows.h"

#include <algorithm>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_store.h"

namespace {

// New rows of a load are taken at most this often, and the more rows the
// table lays out anew each time, the less often: a millisecond more for
// each thousand rows.
const std::chrono::milliseconds kTakeEvery(100);

} // namespace

Cstore_rows::Cstore_rows(Ccdr_store *store) : m_store(store)
{
    if (m_store)
        m_lastRowid = m_store->lastRowid();
}

void Cstore_rows::clear()
{
    m_rowids.clear();
    forgetBlocks();
    m_missed = false;
    m_taken = false;
    if (m_store)
        m_lastRowid = m_store->lastRowid();
}

bool Cstore_rows::readView(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing, Crow_ids &coming,
                           std::string *error)
{
    if (!m_store)
        return false;
    const bool read = m_store->forEachRowid(
        view,
        [&](int64_t rowid) {
            coming.append(rowid);
            return keepGoing(static_cast<int64_t>(coming.size()));
        },
        error);
    coming.trim();
    return read;
}

void Cstore_rows::adopt(Crow_ids &coming)
{
    m_rowids.swap(coming);
    coming.clear();
    forgetBlocks();
}

bool Cstore_rows::readNewRows(bool now, std::vector<int64_t> &coming)
{
    if (!m_store)
        return false;
    const auto at = std::chrono::steady_clock::now();
    if (!now && m_taken && at - m_takenAt < kTakeEvery + std::chrono::milliseconds(m_rowids.size() / 1000))
        return false;
    // A look that finds none counts as one too: a load of records that are
    // all damaged, or a busy store, would otherwise be asked at every step.
    m_taken = true;
    m_takenAt = at;
    coming.clear();
    if (!m_store->rowidsAfter(m_lastRowid, [&coming](int64_t rowid) { coming.push_back(rowid); }) || coming.empty())
        return false;
    m_lastRowid = coming.back();
    return true;
}

void Cstore_rows::append(const std::vector<int64_t> &coming)
{
    for (int64_t rowid : coming)
        m_rowids.append(rowid);
}

const std::string *Cstore_rows::cell(size_t place, int column)
{
    static const std::string kNone;
    const Cblock *block = blockOf(place);
    if (!block)
        return nullptr;
    const size_t at = (place - block->first) * CDR_COLUMNS + static_cast<size_t>(column);
    return at < block->cells.size() ? &block->cells[at] : &kNone;
}

bool Cstore_rows::takeMissed()
{
    const bool missed = m_missed;
    m_missed = false;
    return missed;
}

const Cstore_rows::Cblock *Cstore_rows::blockOf(size_t place)
{
    const size_t first = place - place % BLOCK_ROWS;
    const size_t rows = std::min<size_t>(BLOCK_ROWS, m_rowids.size() - first);
    // A block read while the view had fewer rows is read again.
    for (Cblock &block : m_cache) {
        if (block.first == first && block.cells.size() == rows * CDR_COLUMNS) {
            block.used = ++m_uses;
            return &block;
        }
    }
    std::vector<std::string> cells(rows * CDR_COLUMNS);
    int64_t ids[BLOCK_ROWS];
    for (size_t i = 0; i < rows; ++i)
        ids[i] = m_rowids.at(first + i);
    const bool read = m_store->readRows(ids, rows, [&cells](size_t row, const Ccdr_record &record) {
        Ccdr_texts texts;
        texts.make(record);
        std::string *out = &cells[row * CDR_COLUMNS];
        for (int c = 0; c < CDR_COLUMNS; ++c)
            out[kCdrColumns[c].tablePos] = texts.cell[c];
    });
    if (!read) {
        m_missed = true;
        return nullptr;
    }
    // An older copy of the same rows gives way, else a free place, else the
    // block used longest ago.
    Cblock *slot = nullptr;
    for (Cblock &block : m_cache) {
        if (block.first == first) {
            slot = &block;
            break;
        }
        if (!slot || block.used < slot->used)
            slot = &block;
    }
    if (m_cache.size() < BLOCKS_KEPT && (!slot || slot->first != first)) {
        m_cache.emplace_back();
        slot = &m_cache.back();
    }
    slot->first = first;
    slot->cells.swap(cells);
    slot->used = ++m_uses;
    return slot;
}

void Cstore_rows::forgetBlocks()
{
    m_cache.clear();
    m_cache.shrink_to_fit();
}
