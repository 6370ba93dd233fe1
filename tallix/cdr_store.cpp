#include "tallix/cdr_store.h"

#include <cstring>
#include <new>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

Clocal_db *cdr_db = nullptr;

namespace {

const char *const kCreateTable =
    "create table if not exists tbl_cdr ( direction int default 0, caller_number char(33) default '', "
    "dialed_number char(33) default '', called_number char(33) default '', duration int default 0, "
    "setup_time datetime, alert_time datetime, connect_time datetime, release_time datetime, "
    "external_line char(33) default '', service int default 0, address char(48) default '', "
    "FCI char(128) default '')";

const char *const kInsert =
    "insert into tbl_cdr(direction, caller_number, dialed_number, called_number, duration, setup_time, "
    "alert_time, connect_time, release_time, external_line, service, address, FCI) values(:direction, "
    ":caller_number, :dialed_number, :called_number, :duration, :setup_time, :alert_time, :connect_time, "
    ":release_time, :external_line, :service, :address, :FCI)";

void runStatement(const char *sql)
{
    Cdb_query query(cdr_db);
    query.query(sql);
}

// Binds the date-time text of a time whose flag is set, else empty text.
void bindTime(Cdb_query &query, Czub_tmp_str &text, const char *name, uint32_t flags, uint32_t flag,
              int64_t time)
{
    text.init();
    if (flags & flag)
        ZubGetDateTimeStr(time, text);
    query.bindStr(name, text.c_str());
}

template <size_t N>
void copyText(char (&dst)[N], const char *src)
{
    ZubCopyStr(dst, src, N - 1);
}

int64_t readTime(Cdb_query *query, unsigned column, uint32_t flag, uint32_t &flags)
{
    const char *text = query->getRow(column);
    if (ZubStrIsBlank(text))
        return 0;
    flags |= flag;
    ZubTimestamp time = 0;
    ZubStrToDateTime(text, time);
    return time;
}

const char *const kCreateIndexes[3] = {
    "create index tbl_cdr_index1 on tbl_cdr(direction, caller_number, dialed_number)",
    "create index tbl_cdr_index_clr on tbl_cdr(caller_number)",
    "create index tbl_cdr_index_cld on tbl_cdr(called_number)",
};

} // namespace

void Ccdr_record::reset()
{
    std::memset(this, 0, sizeof(*this));
    version = 5;
}

bool Ccdr_record::isValid() const
{
    return !(ZubStrIsBlank(caller_number) == ZUB_TRUE && ZubStrIsBlank(called_number) == ZUB_TRUE);
}

void CdrDbOpen()
{
    // Only one window opens the store in a run; should another one do so,
    // it starts on a fresh store and the old one is not leaked.
    delete cdr_db;
    cdr_db = new (std::nothrow) Clocal_db(":memory:");
    runStatement(kCreateTable);
    for (const char *sql : kCreateIndexes)
        runStatement(sql);
}

void CdrDbDeleteAll()
{
    runStatement("delete from tbl_cdr");
}

int CdrDbInsert(const Ccdr_record *record)
{
    if (!cdr_db || !record || !record->isValid())
        return ERR_INVALID;

    Cdb_query query(cdr_db);
    if (query.prepare(kInsert) != ERR_OK)
        return ERR_PREPARE;

    const uint32_t flags = record->flags;
    Czub_tmp_str time;
    query.bindInt(":direction", static_cast<int>(record->direction));
    query.bindStr(":caller_number", record->caller_number);
    query.bindStr(":dialed_number", record->dialed_number);
    query.bindStr(":called_number", record->called_number);
    query.bindInt(":duration", static_cast<int>(record->duration));
    bindTime(query, time, ":setup_time", flags, CDRF_SETUP_TIME, record->setup_time);
    bindTime(query, time, ":alert_time", flags, CDRF_ALERT_TIME, record->alert_time);
    bindTime(query, time, ":connect_time", flags, CDRF_CONNECT_TIME, record->connect_time);
    bindTime(query, time, ":release_time", flags, CDRF_RELEASE_TIME, record->release_time);
    query.bindStr(":external_line", record->external_line);
    query.bindInt(":service", static_cast<int>(record->service));
    const char *address = (flags & CDRF_ADDRESS_A)   ? record->address_a
                          : (flags & CDRF_ADDRESS_B) ? record->address_b
                                                     : "";
    query.bindStr(":address", address);
    query.bindStr(":FCI", record->FCI);

    return query.step() == ERR_OK ? ERR_OK : ERR_FAIL;
}

int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;

    record->direction = query->getRowU32Val(0);
    flags |= CDRF_DIRECTION;

    copyText(record->caller_number, query->getRow(1));
    if (!ZubStrIsBlank(record->caller_number))
        flags |= CDRF_CALLER_NUMBER;
    copyText(record->dialed_number, query->getRow(2));
    if (!ZubStrIsBlank(record->dialed_number))
        flags |= CDRF_DIALED_NUMBER;
    copyText(record->called_number, query->getRow(3));
    if (!ZubStrIsBlank(record->called_number))
        flags |= CDRF_CALLED_NUMBER;

    record->duration = query->getRowU32Val(4);
    record->setup_time = readTime(query, 5, CDRF_SETUP_TIME, flags);
    record->alert_time = readTime(query, 6, CDRF_ALERT_TIME, flags);
    record->connect_time = readTime(query, 7, CDRF_CONNECT_TIME, flags);
    record->release_time = readTime(query, 8, CDRF_RELEASE_TIME, flags);

    copyText(record->external_line, query->getRow(9));
    if (!ZubStrIsBlank(record->external_line))
        flags |= CDRF_EXTERNAL_LINE;

    record->service = query->getRowU32Val(10);
    if (record->service != 0)
        flags |= CDRF_SERVICE;

    if (record->direction == 0) {
        copyText(record->address_a, query->getRow(11));
        if (!ZubStrIsBlank(record->address_a))
            flags |= CDRF_ADDRESS_A;
    } else {
        copyText(record->address_b, query->getRow(11));
        if (!ZubStrIsBlank(record->address_b))
            flags |= CDRF_ADDRESS_B;
    }

    copyText(record->FCI, query->getRow(12));
    record->flags = flags;
    return 0;
}
