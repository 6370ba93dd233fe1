#include "tallix/core/cdr_store.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "stowix2/db_function_call.h"
#include "stowix2/db_query.h"
#include "stowix2/db_savepoint.h"
#include "stowix2/local_db.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/store_schema.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// "create table if not exists tbl_cdr ( direction int default 0, ...)"
std::string createTableStatement()
{
    std::string sql = "create table if not exists tbl_cdr ( ";
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        sql += c ? ", " : "";
        sql += std::string(kCdrColumns[c].name) + " " + kCdrColumns[c].declared;
    }
    return sql + ")";
}

// "insert into tbl_cdr(direction, ...) values(:direction, ...)"
std::string insertStatement()
{
    std::string names, params;
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        names += std::string(c ? ", " : "") + kCdrColumns[c].name;
        params += std::string(c ? ", :" : ":") + kCdrColumns[c].name;
    }
    return "insert into tbl_cdr(" + names + ") values(" + params + ")";
}

const char *const kCreateIndexes[3] = {
    "create index tbl_cdr_index1 on tbl_cdr(direction, caller_number, dialed_number)",
    "create index tbl_cdr_index_clr on tbl_cdr(caller_number)",
    "create index tbl_cdr_index_cld on tbl_cdr(called_number)",
};

// The insert's parameter positions by column, looked up once per compiled
// statement; a name the statement lacks gets position 0, whose bindings
// fail as binding that name would.
void findInsertParams(Cdb_query &query, int (&params)[CDR_COLUMNS])
{
    for (int c = 0; c < CDR_COLUMNS; ++c)
        params[c] = query.parameterIndex((std::string(":") + kCdrColumns[c].name).c_str());
}

// Binds the record's values and runs the insert. The texts are bound in
// place when they live as long as the statement, else copied.
int bindAndInsert(Cdb_query &query, const int (&params)[CDR_COLUMNS], const Ccdr_record &record,
                  const Ccdr_texts &texts, bool inPlace)
{
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        if (kCdrColumns[c].isNumber) // the unsigned fields go as their 32-bit pattern
            query.bindIntAt(params[c], static_cast<int>(CdrNumberOf(record, kCdrColumns[c])));
        else if (inPlace)
            query.bindStrInPlaceAt(params[c], texts.cell[c]);
        else
            query.bindStrAt(params[c], texts.cell[c]);
    }
    return query.step() == ERR_OK ? ERR_OK : ERR_FAIL;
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

// Fewer rows than this have their indexes built at once: in well under a
// tenth of a second.
const int64_t kRowsIndexedBehind = 50000;
// How long a read for a window waits for a load's batch of inserts: far
// longer than one takes, far shorter than an index build.
const std::chrono::milliseconds kReadWait(20);
// How often a call that waits for the indexes built behind looks again,
// calling the progress handler.
const std::chrono::milliseconds kIndexingLook(20);

} // namespace

// The running bulk load. The insert binds in place the texts it keeps here,
// which live as long as the statement.
struct Ccdr_store::Cbulk {
    explicit Cbulk(Clocal_db *database) : savepoint(database), query(new Cdb_query(database)) {}

    Cdb_savepoint savepoint; // first made, last released: the index builds are inside it
    Ccdr_record record;
    Ccdr_texts texts;
    std::unique_ptr<Cdb_query> query; // released before the texts
    int state = 0;                    // 0 not compiled yet, 1 compiled, -1 would not compile
    int params[CDR_COLUMNS] = {};
};

Ccdr_store::Ccdr_store() : m_budget(defaultMemoryBudget())
{
    reopen();
}

Ccdr_store::~Ccdr_store()
{
    requestStop();
    waitForIndexes();
    m_bulk.reset();
}

bool Ccdr_store::isOpen() const
{
    return m_db && m_db->isOpen();
}

void Ccdr_store::reopen()
{
    waitForIndexes();
    m_bulk.reset();
    // A temporary database rather than ":memory:": the same while its pages
    // fit the budget, and on past it in a file instead of failing, or
    // pushing the whole desk machine into swap, on a month of calls. A
    // file decided on before a load would have to guess the rows' bytes;
    // one copied to when memory runs out would stall in the middle of it.
    m_db.reset(new (std::nothrow) Clocal_db(""));
    if (!m_db)
        return;
    m_ownSchemaChanges = 0;
    // Larger pages waste less room around a day's rows than the default;
    // an index is sorted on two threads, as the reading thread of a load
    // is idle by then.
    runStatement("pragma page_size = 16384");
    runStatement("pragma threads = 2");
    m_db->setMemoryBytes(m_budget);
    makeTable();
    m_db->createFunction("cdr_seconds", 1, cdrSeconds);
    setEngineHandler();
}

int64_t Ccdr_store::defaultMemoryBudget()
{
#ifdef _WIN32
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    const int64_t physical = GlobalMemoryStatusEx(&status) ? static_cast<int64_t>(status.ullTotalPhys) : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const int64_t physical = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
#endif
    // A system that does not tell gets what a small desk machine has.
    const int64_t kUntold = int64_t(8) << 30;
    return std::min((physical > 0 ? physical : kUntold) / 4, kMostByDefault);
}

void Ccdr_store::setMemoryBudget(int64_t bytes)
{
    waitForIndexes();
    m_budget = bytes > 0 ? bytes : defaultMemoryBudget();
    if (m_db)
        m_db->setMemoryBytes(m_budget);
}

int64_t Ccdr_store::bytesOnDisk() const
{
    // Its engine is the indexing thread's meanwhile.
    if (m_indexing.load())
        return m_onDiskBeforeIndexing;
    return m_db ? m_db->fileBytes() : 0;
}

Clocal_db *Ccdr_store::database()
{
    waitForIndexes();
    buildLeftIndexes();
    return m_db.get();
}

bool Ccdr_store::runStatement(const char *sql)
{
    Cdb_query query(m_db.get());
    return query.query(sql) == ERR_OK;
}

void Ccdr_store::makeTable()
{
    // A table made anew comes with its indexes: none is left to build.
    m_leftIndexes.clear();
    runStatement(createTableStatement().c_str());
    for (const char *sql : kCreateIndexes)
        runStatement(sql);
}

long long Ccdr_store::schemaVersion()
{
    Cdb_query query(m_db.get());
    if (query.prepare("pragma schema_version") == ERR_OK && query.step() == ERR_ROW)
        return std::strtoll(query.getRow(0), nullptr, 10);
    return 0;
}

void Ccdr_store::buildLeftIndexes()
{
    // A load that lives builds them at its end.
    if (m_leftIndexes.empty() || m_bulk || !m_db)
        return;
    // Held an index at a time: a window may read its rows in between.
    letReadersFirst();
    std::unique_lock<std::timed_mutex> turn(m_shared);
    const long long before = schemaVersion();
    size_t built = 0;
    for (; built < m_leftIndexes.size(); ++built) {
        if (built > 0) {
            turn.unlock();
            letReadersFirst();
            turn.lock();
        }
        // One that fails for any other reason than a stop (its table gone,
        // its name taken meanwhile) would fail again: it is given up.
        if (!runStatement(m_leftIndexes[built].c_str()) && stopped())
            break;
    }
    m_leftIndexes.erase(m_leftIndexes.begin(), m_leftIndexes.begin() + static_cast<std::ptrdiff_t>(built));
    m_ownSchemaChanges += schemaVersion() - before;
}

void Ccdr_store::buildIndexesBehind()
{
    waitForIndexes();
    if (m_leftIndexes.empty() || m_bulk || !m_db)
        return;
    m_beforeIndexing = state();
    m_onDiskBeforeIndexing = bytesOnDisk();
    // A thread is worth it only for work that could be felt.
    if (m_beforeIndexing.rows < kRowsIndexedBehind) {
        buildLeftIndexes();
        return;
    }
    m_indexing.store(true);
    m_indexer = std::thread([this] {
        buildLeftIndexes();
        m_indexing.store(false);
    });
}

bool Ccdr_store::waitForIndexes(const std::atomic<bool> *stop)
{
    if (!m_indexer.joinable())
        return true;
    // The thread that set the handler keeps its window painted, and may
    // ask for a stop, which ends the build.
    while (m_indexing.load()) {
        if (stop && stop->load())
            return false;
        if (m_handler && std::this_thread::get_id() == m_handlerThread.load()) {
            // What the handler paints meanwhile finds the store busy.
            ++m_inHandler;
            const bool goOn = m_handler();
            --m_inHandler;
            if (!goOn)
                requestStop();
        }
        std::this_thread::sleep_for(kIndexingLook);
    }
    m_indexer.join();
    // A handler set meanwhile reaches the engine now.
    setEngineHandler();
    return true;
}

void Ccdr_store::deleteAll()
{
    waitForIndexes();
    {
        Cdb_query query(m_db.get());
        if (query.query("delete from tbl_cdr") == ERR_OK)
            return;
    }
    // The table is gone, dropped in the SQL console: the records about to
    // be loaded must still be kept, queried and saved.
    makeTable();
}

int Ccdr_store::insert(const Ccdr_record *record)
{
    waitForIndexes();
    if (!m_db || !record || !record->isValid())
        return ERR_INVALID;
    Ccdr_texts texts;
    if (m_bulk) {
        // The bulk load's own copy, which its statement may keep pointing at.
        m_bulk->record = *record;
        m_bulk->texts.make(m_bulk->record);
        return insert(m_bulk->record, m_bulk->texts, true);
    }
    texts.make(*record);
    return insert(*record, texts);
}

int Ccdr_store::insert(const Ccdr_record &record, const Ccdr_texts &texts, bool textsStay)
{
    waitForIndexes();
    if (!m_db || !record.isValid())
        return ERR_INVALID;
    // In a bulk load, one statement serves every record: compiled once, its
    // parameters looked up once, its texts bound where they lie instead of
    // copied when they stay there until the next insert.
    if (m_bulk) {
        Cbulk &bulk = *m_bulk;
        if (bulk.state == 0) {
            bulk.state = bulk.query->prepare(insertStatement().c_str()) == ERR_OK ? 1 : -1;
            if (bulk.state == 1)
                findInsertParams(*bulk.query, bulk.params);
        }
        if (bulk.state != 1)
            return ERR_PREPARE;
        return bindAndInsert(*bulk.query, bulk.params, record, texts, textsStay);
    }

    Cdb_query query(m_db.get());
    if (query.prepare(insertStatement().c_str()) != ERR_OK)
        return ERR_PREPARE;
    int params[CDR_COLUMNS];
    findInsertParams(query, params);
    return bindAndInsert(query, params, record, texts, false);
}

int64_t Ccdr_store::count()
{
    waitForIndexes();
    Cdb_query query(m_db.get());
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return std::strtoll(query.getRow(0), nullptr, 10);
}

long long Ccdr_store::changeCount() const
{
    // Building indexes changes no row.
    if (m_indexing.load())
        return m_beforeIndexing.changes;
    return m_db ? m_db->changeCount() : 0;
}

Ccdr_store_state Ccdr_store::state()
{
    // Indexes built by the store are no change of what it holds.
    if (m_indexing.load())
        return m_beforeIndexing;
    Ccdr_store_state now;
    now.changes = changeCount();
    now.rows = count();
    now.schema = schemaVersion() - m_ownSchemaChanges;
    return now;
}

bool Ccdr_store::forEachRecord(const Ccdr_view &view, const std::function<bool(const Ccdr_record &)> &onRecord,
                               std::string *error)
{
    Ccdr_record record;
    return eachRowOf(view, [&](Cdb_query &query) {
        CdrDbReadRow(&query, &record);
        return onRecord(record);
    }, error);
}

bool Ccdr_store::eachRowOf(const Ccdr_view &view, const std::function<bool(Cdb_query &)> &onRow, std::string *error)
{
    Cdb_query query(database());
    EerrNo step = ERR_FAIL;
    if (CdrPrepareView(view, query)) {
        while ((step = query.step()) == ERR_ROW) {
            if (!onRow(query))
                return true;
        }
        if (step == ERR_OK)
            return true;
    }
    if (stopped())
        return true;
    if (error) {
        char text[Cdb_query::ERROR_INFO_SIZE] = {};
        query.getErrorInfo(text);
        *error = text;
    }
    return false;
}

void Ccdr_store::setProgressHandler(int steps, std::function<bool()> handler)
{
    // The indexing thread never calls it, but its engine must not be
    // changed under it.
    const bool indexing = m_indexing.load();
    m_handler = std::move(handler);
    m_handlerThread.store(std::this_thread::get_id());
    m_steps = steps;
    // A new handler comes with new work: an old stop request is done with.
    m_stop.store(false);
    if (!indexing)
        setEngineHandler();
}

void Ccdr_store::setEngineHandler()
{
    if (!m_db)
        return;
    // A stop request ends the statement whatever the handler says, so the
    // engine always looks now and then.
    const int kStopCheckSteps = 1000;
    m_db->setProgressHandler(m_steps > 0 ? m_steps : kStopCheckSteps, [this] {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        // A handler that says stop asks for a stop like requestStop().
        if (m_handler && std::this_thread::get_id() == m_handlerThread.load()) {
            ++m_inHandler;
            const bool goOn = m_handler();
            --m_inHandler;
            if (!goOn) {
                m_stop.store(true);
                return false;
            }
        }
        return true;
    });
}

Ccdr_store::Bulk_load::Bulk_load(Ccdr_store &store, bool tableJustEmptied)
    : m_store(store), m_owner((store.waitForIndexes(), store.m_db && !store.m_bulk))
{
    if (!m_owner)
        return;
    m_deferred = store.m_deferNextLoad.exchange(false);
    Turn turn(store);
    store.m_bulk.reset(new Cbulk(store.m_db.get()));
    if (!tableJustEmptied)
        return;
    // The table's indexes that a load into the empty table can build again
    // afterwards, dropped.
    std::vector<std::pair<std::string, std::string>> dropped; // name, create statement
    {
        Cdb_query query(store.m_db.get());
        if (query.prepare("select name, sql from sqlite_master where type = 'index' and "
                          "tbl_name = 'tbl_cdr' and sql is not null") == ERR_OK) {
            while (query.step() == ERR_ROW) {
                const char *sql = query.getRow(1);
                // A unique index must see every row as it arrives: rebuilt
                // afterwards, it would fail instead of rejecting the
                // duplicates.
                if (ZubHasStr(sql, "unique") == ZUB_TRUE)
                    continue;
                dropped.emplace_back(query.getRow(0), sql);
            }
        }
    }
    for (const auto &index : dropped) {
        if (store.runStatement(("drop index " + SqlQuotedName(index.first)).c_str()))
            store.m_leftIndexes.push_back(index.second);
    }
}

Ccdr_store::Bulk_load::~Bulk_load()
{
    if (!m_owner)
        return;
    std::unique_ptr<Cbulk> bulk = std::move(m_store.m_bulk);
    {
        // Gone before the indexes are built, so that nothing of the load's
        // own is left open on the table.
        Turn turn(m_store);
        bulk->query.reset();
    }
    // The indexes are the table's, stop or not: without them every later
    // search of a number would read the whole table. After a stop they are
    // built on the next use, which the stop must not wait for; a window
    // that shows the table first has them built behind it.
    if (!m_stopped && !m_store.stopped() && !m_deferred)
        m_store.buildLeftIndexes();
    Turn turn(m_store);
    bulk.reset();
}

bool Ccdr_store::hasRowids()
{
    // The one a statement names: a temporary one before the store's own.
    Cdb_query query(m_db.get());
    return query.prepare("select type = 'table' and not wr from pragma_table_list('tbl_cdr') "
                         "order by schema <> 'temp', schema <> 'main' limit 1") == ERR_OK &&
           query.step() == ERR_ROW && query.getRowInt64(0) == 1;
}

bool Ccdr_store::forEachRowid(const Ccdr_view &view, const std::function<bool(int64_t)> &onRowid, std::string *error)
{
    std::string refused;
    Ccdr_view withIds = CdrRowidView(view);
    if (withIds.sql.empty())
        refused = "not a select of tbl_cdr's records";
    else if (database() && !hasRowids())
        refused = "tbl_cdr has no row ids";
    // A record without a number is no row of the table; its other fields
    // are for the table to read when it shows the row, and the engine need
    // not make them. The view stays the one term of a plain select, which
    // keeps its order.
    if (refused.empty())
        withIds.sql = "select caller_number, called_number, cdr_rowid from (" + withIds.sql + "\n)";
    Ccdr_record record;
    const bool ran = refused.empty() && eachRowOf(withIds, [&](Cdb_query &query) {
        CdrDbReadNumbers(&query, 0, 1, &record);
        return !record.isValid() || onRowid(query.getRowInt64(2));
    }, error);
    if (refused.empty())
        return ran;
    if (error)
        *error = refused;
    return false;
}

int64_t Ccdr_store::lastRowid()
{
    waitForIndexes();
    // A view in tbl_cdr's place may never end.
    if (!m_db || !hasRowids())
        return 0;
    Cdb_query query(m_db.get());
    if (query.prepare("select max(rowid) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return 0;
    return query.getRowInt64(0);
}

bool Ccdr_store::takeTurnToRead(std::unique_lock<std::timed_mutex> &turn)
{
    if (!m_db || m_statementRunning || m_inHandler.load() > 0)
        return false;
    // An index build holds the store far longer than a load's batch: it
    // is only worth a look, between two of its indexes.
    if (m_indexing.load())
        return turn.try_lock();
    ++m_readersWaiting;
    const bool taken = turn.try_lock_for(kReadWait);
    --m_readersWaiting;
    return taken;
}

void Ccdr_store::letReadersFirst() const
{
    // A reader waits kReadWait at most.
    while (m_readersWaiting.load() > 0)
        std::this_thread::yield();
}

bool Ccdr_store::rowidsAfter(int64_t after, const std::function<void(int64_t)> &onRowid)
{
    std::unique_lock<std::timed_mutex> turn(m_shared, std::defer_lock);
    if (!takeTurnToRead(turn))
        return false;
    if (!hasRowids())
        return true;
    Cdb_query query(m_db.get());
    if (query.prepare("select rowid from tbl_cdr where rowid > :after order by rowid") != ERR_OK ||
        query.bindInt64(":after", after) != ERR_OK)
        return false;
    while (query.step() == ERR_ROW)
        onRowid(query.getRowInt64(0));
    return true;
}

bool Ccdr_store::readRows(const int64_t *rowids, size_t count,
                          const std::function<void(size_t, const Ccdr_record &)> &onRow)
{
    std::unique_lock<std::timed_mutex> turn(m_shared, std::defer_lock);
    if (!takeTurnToRead(turn))
        return false;
    if (!hasRowids())
        return true;
    // The ids' places by id: a select gives its rows in an order of its own.
    std::vector<std::pair<int64_t, size_t>> places;
    places.reserve(count);
    std::string sql = "select *, rowid from tbl_cdr where rowid in (";
    for (size_t i = 0; i < count; ++i) {
        places.emplace_back(rowids[i], i);
        sql += (i ? "," : "") + std::to_string(rowids[i]);
    }
    sql += ")";
    std::sort(places.begin(), places.end());
    Cdb_query query(m_db.get());
    if (query.prepare(sql.c_str()) != ERR_OK)
        return true; // the table is gone: no row to give
    Ccdr_record record;
    while (query.step() == ERR_ROW) {
        CdrDbReadRow(&query, &record);
        const int64_t rowid = query.getRowInt64(CDR_COLUMNS);
        auto at = std::lower_bound(places.begin(), places.end(), std::make_pair(rowid, size_t(0)));
        for (; at != places.end() && at->first == rowid; ++at)
            onRow(at->second, record);
    }
    return true;
}
