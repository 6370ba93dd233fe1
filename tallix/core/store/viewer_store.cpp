// The viewer's own store, and reading a row of tbl_cdr back into a record.
#include "tallix/core/cdr_store.h"

#include <string>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/store_temp_dir.h"
#include "zub3/zub_str.h"

Clocal_db *cdr_db = nullptr;

namespace {

Ccdr_store *s_viewer = nullptr;
std::string s_tempDir;

} // namespace

Ccdr_store &CdrViewerStore()
{
    if (!s_viewer)
        s_viewer = new Ccdr_store;
    return *s_viewer;
}

void CdrSetUpViewerStore(int64_t memoryBudget)
{
    // Without a directory of our own the engine's default serves: the
    // store still goes on, only perhaps in a directory held in memory.
    s_tempDir = CdrStoreTempDir();
    if (!CdrUseStoreTempDir(s_tempDir)) {
        s_tempDir.clear();
        CdrUseStoreTempDir(s_tempDir);
    }
    CdrViewerStore().setMemoryBudget(memoryBudget);
}

const std::string &CdrViewerStoreTempDir()
{
    return s_tempDir;
}

void CdrDbOpen()
{
    // Only one window opens the viewer's store in a run; should another one
    // do so, it starts on a fresh database and the old one is not leaked.
    if (s_viewer)
        s_viewer->reopen();
    cdr_db = CdrViewerStore().database();
}

void CdrDbDeleteAll()
{
    CdrViewerStore().deleteAll();
}

int CdrDbInsert(const Ccdr_record *record)
{
    return CdrViewerStore().insert(record);
}

namespace {

// Fills record from the values of a tbl_cdr row as `row` gives them:
// text(c) of a text column, number(c) of a number column as its 32-bit
// pattern, and time(c, t) of a time column, false when it holds none.
template <typename Row>
void recordFromRow(const Row &row, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        const Ccdr_column &column = kCdrColumns[c];
        switch (column.value) {
        case CDRV_NUMBER: {
            const uint32_t value = row.number(static_cast<unsigned>(c));
            CdrSetNumber(*record, column, value);
            // A stored service of 0 is as good as none; a direction always is one.
            if (c == CDRC_DIRECTION || value != 0)
                flags |= column.flag;
            break;
        }
        case CDRV_TIME:
            if (row.time(static_cast<unsigned>(c), CdrTimeOf(*record, column)))
                flags |= column.flag;
            break;
        case CDRV_TEXT:
            ZubCopyStr(CdrMemberOf(*record, column), row.text(static_cast<unsigned>(c)), column.size - 1);
            if (!ZubStrIsBlank(CdrMemberOf(*record, column)))
                flags |= column.flag;
            break;
        case CDRV_ADDRESS: break; // once the direction is known
        }
    }
    const bool a = record->direction == 0;
    char *address = a ? record->address_a : record->address_b;
    ZubCopyStr(address, row.text(CDRC_ADDRESS), sizeof record->address_a - 1);
    if (!ZubStrIsBlank(address))
        flags |= a ? CDRF_ADDRESS_A : CDRF_ADDRESS_B;
    record->flags = flags;
}

struct Cquery_row {
    Cdb_query *query;
    const char *text(unsigned c) const { return query->getRow(c); }
    uint32_t number(unsigned c) const { return query->getRowU32Val(c); }
    bool time(unsigned c, int64_t &time) const { return CdrTimeFromText(query->getRow(c), time); }
};

// The row a record becomes, without a store: the texts it is stored as,
// its numbers' 32-bit patterns, and for a time the second its stored text
// reads back as, which is the record's own (ZubStrToDateTime reads every
// text the viewer writes back to the same time).
struct Crecord_row {
    const Ccdr_record &record;
    Ccdr_texts texts;
    const char *text(unsigned c) const { return texts.cell[c]; }
    uint32_t number(unsigned c) const { return CdrNumberOf(record, kCdrColumns[c]); }
    bool time(unsigned c, int64_t &time) const
    {
        const Ccdr_column &column = kCdrColumns[c];
        const bool present = (record.flags & column.flag) != 0;
        time = present ? CdrTimeOf(record, column) : 0;
        return present;
    }
};

} // namespace

int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    recordFromRow(Cquery_row{query}, record);
    return 0;
}

void CdrDbReadNumbers(Cdb_query *query, unsigned caller, unsigned called, Ccdr_record *record)
{
    const Ccdr_column &callerColumn = kCdrColumns[CDRC_CALLER_NUMBER];
    const Ccdr_column &calledColumn = kCdrColumns[CDRC_CALLED_NUMBER];
    ZubCopyStr(CdrMemberOf(*record, callerColumn), query->getRow(caller), callerColumn.size - 1);
    ZubCopyStr(CdrMemberOf(*record, calledColumn), query->getRow(called), calledColumn.size - 1);
}

Ccdr_record CdrStoredRecord(const Ccdr_record &record)
{
    Crecord_row row{record, {}};
    row.texts.make(record);
    Ccdr_record stored;
    recordFromRow(row, &stored);
    return stored;
}
