// The viewer's own store, and reading a row of tbl_cdr back into a record.
#include "tallix/core/cdr_store.h"

#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "zub3/zub_str.h"

Clocal_db *cdr_db = nullptr;

namespace {

int64_t readTime(Cdb_query *query, unsigned column, uint32_t flag, uint32_t &flags)
{
    int64_t time = 0;
    if (CdrTimeFromText(query->getRow(column), time))
        flags |= flag;
    return time;
}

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

int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;

    record->direction = query->getRowU32Val(CDRC_DIRECTION);
    flags |= CDRF_DIRECTION;

    CdrCopyField(record->caller_number, query->getRow(CDRC_CALLER_NUMBER));
    if (!ZubStrIsBlank(record->caller_number))
        flags |= CDRF_CALLER_NUMBER;
    CdrCopyField(record->dialed_number, query->getRow(CDRC_DIALED_NUMBER));
    if (!ZubStrIsBlank(record->dialed_number))
        flags |= CDRF_DIALED_NUMBER;
    CdrCopyField(record->called_number, query->getRow(CDRC_CALLED_NUMBER));
    if (!ZubStrIsBlank(record->called_number))
        flags |= CDRF_CALLED_NUMBER;

    record->duration = query->getRowU32Val(CDRC_DURATION);
    record->setup_time = readTime(query, CDRC_SETUP_TIME, CDRF_SETUP_TIME, flags);
    record->alert_time = readTime(query, CDRC_ALERT_TIME, CDRF_ALERT_TIME, flags);
    record->connect_time = readTime(query, CDRC_CONNECT_TIME, CDRF_CONNECT_TIME, flags);
    record->release_time = readTime(query, CDRC_RELEASE_TIME, CDRF_RELEASE_TIME, flags);

    CdrCopyField(record->external_line, query->getRow(CDRC_EXTERNAL_LINE));
    if (!ZubStrIsBlank(record->external_line))
        flags |= CDRF_EXTERNAL_LINE;

    record->service = query->getRowU32Val(CDRC_SERVICE);
    if (record->service != 0)
        flags |= CDRF_SERVICE;

    if (record->direction == 0) {
        CdrCopyField(record->address_a, query->getRow(CDRC_ADDRESS));
        if (!ZubStrIsBlank(record->address_a))
            flags |= CDRF_ADDRESS_A;
    } else {
        CdrCopyField(record->address_b, query->getRow(CDRC_ADDRESS));
        if (!ZubStrIsBlank(record->address_b))
            flags |= CDRF_ADDRESS_B;
    }

    CdrCopyField(record->FCI, query->getRow(CDRC_FCI));
    record->flags = flags;
    return 0;
}
