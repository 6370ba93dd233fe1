// The viewer's own store, and reading a row of tbl_cdr back into a record.
#include "tallix/core/cdr_store.h"

#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "zub3/zub_str.h"

Clocal_db *cdr_db = nullptr;

namespace {

Ccdr_store *s_viewer = nullptr;

} // namespace

Ccdr_store &CdrViewerStore()
{
    if (!s_viewer)
        s_viewer = new Ccdr_store;
    return *s_viewer;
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

template <typename Row>
int64_t readTime(const Row &row, unsigned column, uint32_t flag, uint32_t &flags)
{
    int64_t time = 0;
    if (row.time(column, time))
        flags |= flag;
    return time;
}

// Fills record from the values of a tbl_cdr row as `row` gives them:
// text(c) of a text column, number(c) of a number column as its 32-bit
// pattern, and time(c, t) of a time column, false when it holds none.
template <typename Row>
void recordFromRow(const Row &row, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;

    record->direction = row.number(CDRC_DIRECTION);
    flags |= CDRF_DIRECTION;

    CdrCopyField(record->caller_number, row.text(CDRC_CALLER_NUMBER));
    if (!ZubStrIsBlank(record->caller_number))
        flags |= CDRF_CALLER_NUMBER;
    CdrCopyField(record->dialed_number, row.text(CDRC_DIALED_NUMBER));
    if (!ZubStrIsBlank(record->dialed_number))
        flags |= CDRF_DIALED_NUMBER;
    CdrCopyField(record->called_number, row.text(CDRC_CALLED_NUMBER));
    if (!ZubStrIsBlank(record->called_number))
        flags |= CDRF_CALLED_NUMBER;

    record->duration = row.number(CDRC_DURATION);
    record->setup_time = readTime(row, CDRC_SETUP_TIME, CDRF_SETUP_TIME, flags);
    record->alert_time = readTime(row, CDRC_ALERT_TIME, CDRF_ALERT_TIME, flags);
    record->connect_time = readTime(row, CDRC_CONNECT_TIME, CDRF_CONNECT_TIME, flags);
    record->release_time = readTime(row, CDRC_RELEASE_TIME, CDRF_RELEASE_TIME, flags);

    CdrCopyField(record->external_line, row.text(CDRC_EXTERNAL_LINE));
    if (!ZubStrIsBlank(record->external_line))
        flags |= CDRF_EXTERNAL_LINE;

    record->service = row.number(CDRC_SERVICE);
    if (record->service != 0)
        flags |= CDRF_SERVICE;

    if (record->direction == 0) {
        CdrCopyField(record->address_a, row.text(CDRC_ADDRESS));
        if (!ZubStrIsBlank(record->address_a))
            flags |= CDRF_ADDRESS_A;
    } else {
        CdrCopyField(record->address_b, row.text(CDRC_ADDRESS));
        if (!ZubStrIsBlank(record->address_b))
            flags |= CDRF_ADDRESS_B;
    }

    CdrCopyField(record->FCI, row.text(CDRC_FCI));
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
    uint32_t number(unsigned c) const
    {
        return c == CDRC_DIRECTION ? record.direction : c == CDRC_DURATION ? record.duration : record.service;
    }
    bool time(unsigned c, int64_t &time) const
    {
        static const uint32_t kFlags[] = {CDRF_SETUP_TIME, CDRF_ALERT_TIME, CDRF_CONNECT_TIME, CDRF_RELEASE_TIME};
        static const int64_t Ccdr_record::*const kTimes[] = {&Ccdr_record::setup_time, &Ccdr_record::alert_time,
                                                              &Ccdr_record::connect_time, &Ccdr_record::release_time};
        const unsigned i = c - CDRC_SETUP_TIME;
        time = record.flags & kFlags[i] ? record.*kTimes[i] : 0;
        return (record.flags & kFlags[i]) != 0;
    }
};

} // namespace

int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    recordFromRow(Cquery_row{query}, record);
    return 0;
}

Ccdr_record CdrStoredRecord(const Ccdr_record &record)
{
    Crecord_row row{record, {}};
    row.texts.make(record);
    Ccdr_record stored;
    recordFromRow(row, &stored);
    return stored;
}
