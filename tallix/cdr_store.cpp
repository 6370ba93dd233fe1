/*
 * Keeps call records in one table of an in-memory SQL database, reached through the shared pointer
 * cdr_db. CdrDbOpen must run first, as it creates the database, the table and its indexes.
 * CdrDbInsert turns a record into bound parameters, either on a statement of its own or, during a
 * bulk load, on one kept statement that serves record after record. CdrDbReadRow goes the other
 * way and rebuilds the record and its presence flags from a selected row. The table has no column
 * for the fee, so a record read back has fee 0.
 */
#include "tallix/cdr_store.h"

#include <cstring>
#include <new>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "tallix/cdr_bulk_load.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

Clocal_db *cdr_db = nullptr;

namespace {

// CdrDbReadRow fetches columns by position, from 0 for direction to 12 for FCI, so a change of
// order here must be made there too.
const char *const kCreateTable =
    "create table if not exists tbl_cdr ( direction int default 0, caller_number char(33) default '', "
    "dialed_number char(33) default '', called_number char(33) default '', duration int default 0, "
    "setup_time datetime, alert_time datetime, connect_time datetime, release_time datetime, "
    "external_line char(33) default '', service int default 0, address char(48) default '', "
    "FCI char(128) default '')";

// The parameter names must match kInsertParams letter for letter, since they are looked up by
// name.
const char *const kInsert =
    "insert into tbl_cdr(direction, caller_number, dialed_number, called_number, duration, setup_time, "
    "alert_time, connect_time, release_time, external_line, service, address, FCI) values(:direction, "
    ":caller_number, :dialed_number, :called_number, :duration, :setup_time, :alert_time, :connect_time, "
    ":release_time, :external_line, :service, :address, :FCI)";

// The outcome is dropped, so a statement that fails here goes unnoticed by the caller.
void runStatement(const char *sql)
{
    Cdb_query query(cdr_db);
    query.query(sql);
}

// kInsert's parameters, in the order CdrDbInsert binds them.
enum {
    P_DIRECTION,
    P_CALLER_NUMBER,
    P_DIALED_NUMBER,
    P_CALLED_NUMBER,
    P_DURATION,
    P_SETUP_TIME,
    P_ALERT_TIME,
    P_CONNECT_TIME,
    P_RELEASE_TIME,
    P_EXTERNAL_LINE,
    P_SERVICE,
    P_ADDRESS,
    P_FCI,
    INSERT_PARAMS
};
// The order must be that of the enum above. The array size catches a name too many, but a name too
// few compiles and leaves a null pointer at the end.
const char *const kInsertParams[INSERT_PARAMS] = {
    ":direction",    ":caller_number", ":dialed_number", ":called_number", ":duration",
    ":setup_time",   ":alert_time",    ":connect_time",  ":release_time",  ":external_line",
    ":service",      ":address",       ":FCI",
};
static_assert(static_cast<int>(INSERT_PARAMS) <= static_cast<int>(Ckept_insert::MAX_PARAMS),
              "a kept insert holds every position");

// Positions are looked up once per compiled statement; a name the statement
// lacks gets position 0, whose bindings fail as binding that name would.
void findInsertParams(Cdb_query &query, int *params)
{
    for (int i = 0; i < INSERT_PARAMS; ++i)
        params[i] = query.parameterIndex(kInsertParams[i]);
}

// The date-time text of a time whose flag is set, else empty text.
void timeText(char (&out)[Ckept_insert::TIME_TEXT], Czub_tmp_str &text, uint32_t flags, uint32_t flag,
              int64_t time)
{
    text.init();
    if (flags & flag)
        ZubGetDateTimeStr(time, text);
    // The text is copied out because the scratch string is reused for the next time, while the
    // bound array has to keep its contents until the statement has run.
    ZubCopyStr(out, text.c_str(), sizeof out - 1);
}

// Binds the record's values and runs the insert. The texts are bound in
// place when record and times live as long as the statement, else copied.
int bindAndInsert(Cdb_query &query, const int *params, const Ccdr_record *record,
                  char (&times)[4][Ckept_insert::TIME_TEXT], bool inPlace)
{
    auto bindText = [&query, inPlace](int param, const char *text) {
        if (inPlace)
            query.bindStrInPlaceAt(param, text);
        else
            query.bindStrAt(param, text);
    };
    const uint32_t flags = record->flags;
    Czub_tmp_str text;
    // All four texts are made before any is bound, each in its own array, so an in-place binding
    // never sees its text change before the step.
    timeText(times[0], text, flags, CDRF_SETUP_TIME, record->setup_time);
    timeText(times[1], text, flags, CDRF_ALERT_TIME, record->alert_time);
    timeText(times[2], text, flags, CDRF_CONNECT_TIME, record->connect_time);
    timeText(times[3], text, flags, CDRF_RELEASE_TIME, record->release_time);

    query.bindIntAt(params[P_DIRECTION], static_cast<int>(record->direction));
    bindText(params[P_CALLER_NUMBER], record->caller_number);
    bindText(params[P_DIALED_NUMBER], record->dialed_number);
    bindText(params[P_CALLED_NUMBER], record->called_number);
    query.bindIntAt(params[P_DURATION], static_cast<int>(record->duration));
    bindText(params[P_SETUP_TIME], times[0]);
    bindText(params[P_ALERT_TIME], times[1]);
    bindText(params[P_CONNECT_TIME], times[2]);
    bindText(params[P_RELEASE_TIME], times[3]);
    bindText(params[P_EXTERNAL_LINE], record->external_line);
    query.bindIntAt(params[P_SERVICE], static_cast<int>(record->service));
    // As in the CSV export, address_a wins when both flags are set. The empty literal lives as
    // long as the program, so it too can be bound in place.
    const char *address = (flags & CDRF_ADDRESS_A)   ? record->address_a
                          : (flags & CDRF_ADDRESS_B) ? record->address_b
                                                     : "";
    bindText(params[P_ADDRESS], address);
    bindText(params[P_FCI], record->FCI);

    // Every failure of the step becomes ERR_FAIL, so callers cannot tell one cause from another.
    return query.step() == ERR_OK ? ERR_OK : ERR_FAIL;
}

template <size_t N>
void copyText(char (&dst)[N], const char *src)
{
    ZubCopyStr(dst, src, N - 1);
}

// Blank text gives 0 and leaves the flag clear, which is how an absent time differs from a stored
// time of 0.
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

// These lack an "if not exists", unlike the table. Dropping a table drops its indexes as well, so
// CdrDbDeleteAll can create them again under the same names.
const char *const kCreateIndexes[3] = {
    "create index tbl_cdr_index1 on tbl_cdr(direction, caller_number, dialed_number)",
    "create index tbl_cdr_index_clr on tbl_cdr(caller_number)",
    "create index tbl_cdr_index_cld on tbl_cdr(called_number)",
};

} // namespace

void CdrDbOpen()
{
    // Only one window opens the store in a run; should another one do so,
    // it starts on a fresh store and the old one is not leaked.
    delete cdr_db;
    // The database lives in the memory of the process and its contents end with it.
    cdr_db = new (std::nothrow) Clocal_db(":memory:");
    runStatement(kCreateTable);
    for (const char *sql : kCreateIndexes)
        runStatement(sql);
}

void CdrDbDeleteAll()
{
    {
        // The inner block destroys the failed query before the table is created again. Any failure
        // of the delete is taken to mean that the table is missing.
        Cdb_query query(cdr_db);
        if (query.query("delete from tbl_cdr") == ERR_OK)
            return;
    }
    // The table is gone, dropped in the SQL console: the records about to
    // be loaded must still be kept, queried and saved.
    runStatement(kCreateTable);
    for (const char *sql : kCreateIndexes)
        runStatement(sql);
}

int CdrDbInsert(const Ccdr_record *record)
{
    if (!cdr_db || !record || !record->isValid())
        return ERR_INVALID;

    // In a bulk load, one statement serves every record: compiled once, its
    // parameters looked up once, its texts bound where they lie instead of
    // copied.
    Ckept_insert *kept = Ccdr_bulk_load::keptInsert();
    // A statement kept for a different database is passed over, and the record takes the slower
    // path below.
    if (kept && kept->db == cdr_db) {
        // State 0 means not tried yet, 1 ready and -1 failed. The first record of a load compiles
        // the statement and the later ones reuse it; after a failure each later record gets
        // ERR_PREPARE at once, without another attempt.
        if (kept->state == 0) {
            kept->state = kept->query.prepare(kInsert) == ERR_OK ? 1 : -1;
            if (kept->state == 1)
                findInsertParams(kept->query, kept->params);
        }
        if (kept->state != 1)
            return ERR_PREPARE;
        // The bindings point into this copy, which stays with the statement, whereas the caller's
        // record may be gone or changed after the return.
        kept->record = *record;
        return bindAndInsert(kept->query, kept->params, &kept->record, kept->times, true);
    }

    Cdb_query query(cdr_db);
    if (query.prepare(kInsert) != ERR_OK)
        return ERR_PREPARE;
    int params[INSERT_PARAMS];
    findInsertParams(query, params);
    // Declared after query, this array is destroyed before it, so the texts have to be bound by
    // copy.
    char times[4][Ckept_insert::TIME_TEXT];
    return bindAndInsert(query, params, record, times, false);
}

// Reads the row the query already stands on and does not advance it. The result is always 0.
int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;

    record->direction = query->getRowU32Val(0);
    // Set whatever the value, because 0 is a meaningful direction.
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

    // The CSV parser sets this flag for a service of 0 as well. Such a record comes back from the
    // store without it.
    record->service = query->getRowU32Val(10);
    if (record->service != 0)
        flags |= CDRF_SERVICE;

    // The single address column goes where the direction points, while the insert chose its source
    // by flag. A record with direction 0 and only CDRF_ADDRESS_B set therefore comes back with the
    // text in address_a.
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
