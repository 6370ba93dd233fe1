#include "tallix/core/cdr_store.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "stowix2/db_function_call.h"
#include "stowix2/db_query.h"
#include "stowix2/db_savepoint.h"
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
const char *const kInsertParams[INSERT_PARAMS] = {
    ":direction",    ":caller_number", ":dialed_number", ":called_number", ":duration",
    ":setup_time",   ":alert_time",    ":connect_time",  ":release_time",  ":external_line",
    ":service",      ":address",       ":FCI",
};

// Positions are looked up once per compiled statement; a name the statement
// lacks gets position 0, whose bindings fail as binding that name would.
void findInsertParams(Cdb_query &query, int *params)
{
    for (int i = 0; i < INSERT_PARAMS; ++i)
        params[i] = query.parameterIndex(kInsertParams[i]);
}

// Binds the record's values and runs the insert. The texts are bound in
// place when record and times live as long as the statement, else copied.
int bindAndInsert(Cdb_query &query, const int *params, const Ccdr_record *record,
                  char (&times)[4][CDR_TIME_TEXT_SIZE], bool inPlace)
{
    auto bindText = [&query, inPlace](int param, const char *text) {
        if (inPlace)
            query.bindStrInPlaceAt(param, text);
        else
            query.bindStrAt(param, text);
    };
    CdrTimeText(*record, CDRF_SETUP_TIME, times[0]);
    CdrTimeText(*record, CDRF_ALERT_TIME, times[1]);
    CdrTimeText(*record, CDRF_CONNECT_TIME, times[2]);
    CdrTimeText(*record, CDRF_RELEASE_TIME, times[3]);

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
    bindText(params[P_ADDRESS], CdrAddress(*record));
    bindText(params[P_FCI], record->FCI);

    return query.step() == ERR_OK ? ERR_OK : ERR_FAIL;
}

int64_t readTime(Cdb_query *query, unsigned column, uint32_t flag, uint32_t &flags)
{
    int64_t time = 0;
    if (CdrTimeFromText(query->getRow(column), time))
        flags |= flag;
    return time;
}

const char *const kCreateIndexes[3] = {
    "create index tbl_cdr_index1 on tbl_cdr(direction, caller_number, dialed_number)",
    "create index tbl_cdr_index_clr on tbl_cdr(caller_number)",
    "create index tbl_cdr_index_cld on tbl_cdr(called_number)",
};

// The running bulk load. The record and time texts that the insert binds
// in place live here, as long as the statement.
struct Ckept_insert {
    explicit Ckept_insert(Clocal_db *database) : query(database) {}

    Ccdr_record record;
    char times[4][CDR_TIME_TEXT_SIZE] = {};
    Cdb_query query; // after the texts: released before them
    int state = 0;   // 0 not compiled yet, 1 compiled, -1 would not compile
    int params[INSERT_PARAMS] = {};
};

struct Cbulk_load {
    explicit Cbulk_load(Clocal_db *database) : savepoint(database), insert(new Ckept_insert(database)) {}

    Cdb_savepoint savepoint; // first made, last released: the index builds are inside it
    std::unique_ptr<Ckept_insert> insert;
    std::vector<std::pair<std::string, std::string>> droppedIndexes; // name, create statement
};

std::unique_ptr<Cbulk_load> s_bulk;

// The table's indexes that a load into the empty table can build again
// afterwards, dropped.
void dropIndexes(Cbulk_load &bulk)
{
    {
        Cdb_query query(cdr_db);
        if (query.prepare("select name, sql from sqlite_master where type = 'index' and "
                          "tbl_name = 'tbl_cdr' and sql is not null") != ERR_OK)
            return;
        while (query.step() == ERR_ROW) {
            const char *sql = query.getRow(1);
            // A unique index must see every row as it arrives: rebuilt
            // afterwards, it would fail instead of rejecting the duplicates.
            if (ZubHasStr(sql, "unique") == ZUB_TRUE)
                continue;
            bulk.droppedIndexes.emplace_back(query.getRow(0), sql);
        }
    }
    for (const auto &index : bulk.droppedIndexes) {
        std::string quoted;
        for (char c : index.first)
            quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
        runStatement(("drop index \"" + quoted + "\"").c_str());
    }
}

// cdr_seconds(text): the time a date-time text of the viewer stands for,
// NULL when the text does not read as one.
void cdrSeconds(Cdb_function_call &call)
{
    ZubTimestamp time = 0;
    const char *text = call.text(0);
    if (text && ZubStrToDateTime(text, time) == ERR_OK)
        call.setInt64(time);
    else
        call.setNull();
}

} // namespace

void CdrDbOpen()
{
    // Only one window opens the store in a run; should another one do so,
    // it starts on a fresh store and the old one is not leaked.
    s_bulk.reset();
    delete cdr_db;
    cdr_db = new (std::nothrow) Clocal_db(":memory:");
    runStatement(kCreateTable);
    for (const char *sql : kCreateIndexes)
        runStatement(sql);
    if (cdr_db)
        cdr_db->createFunction("cdr_seconds", 1, cdrSeconds);
}

void CdrDbDeleteAll()
{
    {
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
    if (s_bulk) {
        Ckept_insert &kept = *s_bulk->insert;
        if (kept.state == 0) {
            kept.state = kept.query.prepare(kInsert) == ERR_OK ? 1 : -1;
            if (kept.state == 1)
                findInsertParams(kept.query, kept.params);
        }
        if (kept.state != 1)
            return ERR_PREPARE;
        kept.record = *record;
        return bindAndInsert(kept.query, kept.params, &kept.record, kept.times, true);
    }

    Cdb_query query(cdr_db);
    if (query.prepare(kInsert) != ERR_OK)
        return ERR_PREPARE;
    int params[INSERT_PARAMS];
    findInsertParams(query, params);
    char times[4][CDR_TIME_TEXT_SIZE];
    return bindAndInsert(query, params, record, times, false);
}

int CdrDbReadRow(Cdb_query *query, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;

    record->direction = query->getRowU32Val(0);
    flags |= CDRF_DIRECTION;

    CdrCopyField(record->caller_number, query->getRow(1));
    if (!ZubStrIsBlank(record->caller_number))
        flags |= CDRF_CALLER_NUMBER;
    CdrCopyField(record->dialed_number, query->getRow(2));
    if (!ZubStrIsBlank(record->dialed_number))
        flags |= CDRF_DIALED_NUMBER;
    CdrCopyField(record->called_number, query->getRow(3));
    if (!ZubStrIsBlank(record->called_number))
        flags |= CDRF_CALLED_NUMBER;

    record->duration = query->getRowU32Val(4);
    record->setup_time = readTime(query, 5, CDRF_SETUP_TIME, flags);
    record->alert_time = readTime(query, 6, CDRF_ALERT_TIME, flags);
    record->connect_time = readTime(query, 7, CDRF_CONNECT_TIME, flags);
    record->release_time = readTime(query, 8, CDRF_RELEASE_TIME, flags);

    CdrCopyField(record->external_line, query->getRow(9));
    if (!ZubStrIsBlank(record->external_line))
        flags |= CDRF_EXTERNAL_LINE;

    record->service = query->getRowU32Val(10);
    if (record->service != 0)
        flags |= CDRF_SERVICE;

    if (record->direction == 0) {
        CdrCopyField(record->address_a, query->getRow(11));
        if (!ZubStrIsBlank(record->address_a))
            flags |= CDRF_ADDRESS_A;
    } else {
        CdrCopyField(record->address_b, query->getRow(11));
        if (!ZubStrIsBlank(record->address_b))
            flags |= CDRF_ADDRESS_B;
    }

    CdrCopyField(record->FCI, query->getRow(12));
    record->flags = flags;
    return 0;
}

void CdrDbBeginBulkLoad(bool tableJustEmptied)
{
    if (!cdr_db || s_bulk)
        return;
    s_bulk.reset(new Cbulk_load(cdr_db));
    if (tableJustEmptied)
        dropIndexes(*s_bulk);
}

void CdrDbEndBulkLoad()
{
    if (!s_bulk)
        return;
    // Gone before the indexes are built, so that nothing of the load's own
    // is left open on the table.
    s_bulk->insert.reset();
    for (const auto &index : s_bulk->droppedIndexes)
        runStatement(index.second.c_str());
    s_bulk.reset();
}
