// Stores of call detail records: table tbl_cdr in a database of its own,
// held in memory up to a budget and in a private temporary file past it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tallix/core/cdr_record.h"

class Clocal_db;
class Cdb_query;
struct Ccdr_texts;
struct Ccdr_view;

// What a store holds, in three numbers: two states differ when a statement
// inserted, updated or deleted rows, or made or dropped a table or index, in
// between.
struct Ccdr_store_state {
    long long changes = 0; // Ccdr_store::changeCount()
    int64_t rows = -1;     // Ccdr_store::count(); -1 without tbl_cdr
    long long schema = 0;  // the engine's schema version
};

// One store: its own database with tbl_cdr and its indexes, and
// the SQL function cdr_seconds(text), the seconds since 1970 of a date-time
// text as the viewer writes and reads it (with or without an offset suffix,
// or "@seconds"), NULL for any other value. Times compare correctly as
// cdr_seconds(setup_time), never as texts. Stores are independent of each
// other; each is used by one thread at a time.
class Ccdr_store {
public:
    Ccdr_store();
    ~Ccdr_store();
    Ccdr_store(const Ccdr_store &) = delete;
    Ccdr_store &operator=(const Ccdr_store &) = delete;

    bool isOpen() const;
    // Starts over on a new, empty database.
    void reopen();

    // A quarter of the machine's physical memory, and at most
    // kMostByDefault: what a store may hold in memory unless told
    // otherwise. Past that a month of calls went no faster in memory than
    // in its file, whose pages the system's file cache holds as far as it
    // has room, and took a large machine's quarter from everything else.
    static constexpr int64_t kMostByDefault = int64_t(1536) << 20;
    static int64_t defaultMemoryBudget();
    // The bytes of pages the store may hold in memory. Past them its
    // database goes on in a temporary file (see
    // Clocal_db::setTemporaryDirectory) that has no name and goes with the
    // store: the same database, its pages read back from that file (through
    // the system's file cache) from then on. Takes effect at once and holds
    // for every database after a reopen().
    void setMemoryBudget(int64_t bytes);
    int64_t memoryBudget() const { return m_budget; }
    // Bytes of the store in its temporary file: 0 while all is in memory;
    // while the indexes are built behind, as many as when they began.
    int64_t bytesOnDisk() const;
    // The database, for the SQL runner and the result files, with every
    // index of tbl_cdr in place: a stopped load leaves its indexes to be
    // built here, by whatever uses the store next.
    Clocal_db *database();

    // Empties tbl_cdr, making it again (with its indexes) when it is gone.
    void deleteAll();
    // 0 stored, 1 the insert failed, 4 no record or not valid, 11 prepare
    // failed.
    int insert(const Ccdr_record *record);
    // The same with the record's column texts made already (texts.make).
    // In a bulk load, texts that stay as they are until the next insert
    // (textsStay) are bound where they lie instead of copied.
    int insert(const Ccdr_record &record, const Ccdr_texts &texts, bool textsStay = false);
    // Rows in tbl_cdr; -1 when the store cannot tell.
    int64_t count();
    // Rows inserted, updated or deleted since the store was opened:
    // unchanged means no row has changed in between.
    long long changeCount() const;

    // What the store holds now, in three numbers.
    Ccdr_store_state state();

    // Runs the view and gives each of its records to onRecord, which
    // returns false to stop there. False when the store refused the view or
    // failed while running it (why in error); a stop by onRecord or by the
    // progress handler is no failure of the view, see stopped(). The
    // indexes a stopped load left are built first, as database() does.
    bool forEachRecord(const Ccdr_view &view, const std::function<bool(const Ccdr_record &)> &onRecord,
                       std::string *error = nullptr);

    // The row ids of the view's records that have a number, in the view's
    // order, each to onRowid, which returns false to stop there; as
    // forEachRecord.
    bool forEachRowid(const Ccdr_view &view, const std::function<bool(int64_t)> &onRowid,
                      std::string *error = nullptr);
    // The largest row id in tbl_cdr; 0 when it is empty or gone.
    int64_t lastRowid();
    // The row ids above `after`, rising, to onRowid; false when the store
    // is busy now (see readRows) and gave none.
    bool rowidsAfter(int64_t after, const std::function<void(int64_t)> &onRowid);
    // Each of the count rows of these ids that tbl_cdr holds, as
    // onRow(its place among the ids, its record). Meant for a window that
    // paints: false, having read nothing, when the store cannot answer at
    // once, because the SQL console's statement runs, the indexes are being
    // built behind, or this thread is inside a statement's progress
    // handler. The inserts of a running load wait meanwhile.
    bool readRows(const int64_t *rowids, size_t count,
                  const std::function<void(size_t, const Ccdr_record &)> &onRow);

    // The next load leaves its indexes for buildIndexesBehind() instead of
    // building them at its end: a window shows its table without waiting
    // for them. Every other load builds them as always.
    void deferNextLoadsIndexes() { m_deferNextLoad.store(true); }
    bool nextLoadsIndexesDeferred() const { return m_deferNextLoad.load(); }
    // Builds the indexes a load left on a thread of its own and returns at
    // once (at once for a small table). Whatever needs the store meanwhile (every call here but
    // readRows, rowidsAfter and state) waits for them, keeping the handler
    // of setProgressHandler called on its thread, and a stop request ends
    // the building: the indexes left are then built on the next use.
    void buildIndexesBehind();
    // The indexes are being built behind.
    bool indexing() const { return m_indexing.load(); }
    // Waits for them, if they are, as every call that needs them does.
    void waitForIndexes() { waitForIndexes(nullptr); }
    // The same, but gives up waiting as soon as stop is set (from any
    // thread), leaving the build to go on: false when it gave up.
    bool waitForIndexes(const std::atomic<bool> *stop);

    // The one progress handler of the store's engine: called about every
    // `steps` steps of a running statement, when that statement runs on the
    // thread that set the handler (a handler may paint a window); returning
    // false stops the statement, and counts as requestStop(). A null
    // handler removes it.
    void setProgressHandler(int steps, std::function<bool()> handler);
    // Asks the running statement and the work around it to stop, from any
    // thread; cleared by clearStop() (a command does that as it starts).
    void requestStop() { m_stop.store(true); }
    void clearStop() { m_stop.store(false); }
    bool stopped() const { return m_stop.load(); }

    // A statement of the SQL console holds the store while it runs: the
    // commands that read or change it wait for it to end.
    void setStatementRunning(bool running) { m_statementRunning = running; }
    bool statementRunning() const { return m_statementRunning; }

    // A bulk load: the inserts while it lives share one savepoint (one
    // commit instead of one per row, and a transaction the user opened in
    // the SQL console stays intact) and one insert statement compiled once.
    // Given an empty table, the table's indexes are taken down and built
    // again, with the same names and definitions, at its end: an index
    // built once over all rows is far cheaper than one kept up row by row.
    // A load that was stopped leaves that to the store's next use, so that
    // the stop is over at once. A second one while one lives does nothing.
    class Bulk_load {
    public:
        // The load's work on the store while another thread may read it:
        // held a batch of inserts at a time.
        class Turn {
        public:
            explicit Turn(Ccdr_store &store) : m_lock((store.letReadersFirst(), store.m_shared)) {}

        private:
            std::lock_guard<std::timed_mutex> m_lock;
        };

        Bulk_load(Ccdr_store &store, bool tableJustEmptied);
        ~Bulk_load();
        Bulk_load(const Bulk_load &) = delete;
        Bulk_load &operator=(const Bulk_load &) = delete;

        // The load was stopped: its indexes are built on the store's next
        // use instead of at its end.
        void stopped() { m_stopped = true; }

    private:
        Ccdr_store &m_store;
        bool m_owner;
        bool m_stopped = false;
        bool m_deferred = false; // its indexes are left for buildIndexesBehind()
    };

private:
    struct Cbulk;
    bool runStatement(const char *sql);
    void makeTable();
    long long schemaVersion();
    // Builds the indexes a load left; those a stop cut short stay left.
    void buildLeftIndexes();
    // Runs the view, each of its rows to onRow on the query, which returns
    // false to stop there; as forEachRecord.
    bool eachRowOf(const Ccdr_view &view, const std::function<bool(Cdb_query &)> &onRow, std::string *error);
    // tbl_cdr is a table whose rows have ids, not a view the console made
    // in its place.
    bool hasRowids();
    // A read for a window waiting for the engine has it first: the thread
    // that lets it go would otherwise mostly take it again at once.
    void letReadersFirst() const;
    // The engine for a read of rows for a window, when it can be had at
    // once (see readRows).
    bool takeTurnToRead(std::unique_lock<std::timed_mutex> &turn);
    void setEngineHandler();

    std::unique_ptr<Clocal_db> m_db;
    std::unique_ptr<Cbulk> m_bulk;
    int64_t m_budget;
    std::function<bool()> m_handler;
    std::atomic<std::thread::id> m_handlerThread;
    std::atomic<int> m_inHandler{0}; // m_handler is running
    int m_steps = 0;
    std::atomic<bool> m_stop{false};
    bool m_statementRunning = false;
    std::vector<std::string> m_leftIndexes; // create statements
    // Schema changes of the store's own, the left indexes built: no change
    // of what it holds.
    long long m_ownSchemaChanges = 0;
    // Taken by whichever thread uses the engine while another may: a
    // load's inserts, an index build, a read of rows for a window.
    std::timed_mutex m_shared;
    std::atomic<int> m_readersWaiting{0};
    std::atomic<bool> m_deferNextLoad{false};
    std::thread m_indexer;
    std::atomic<bool> m_indexing{false};
    Ccdr_store_state m_beforeIndexing; // what state() tells while indexing
    int64_t m_onDiskBeforeIndexing = 0; // and bytesOnDisk()
};

// The viewer's own store, made by the first CdrDbOpen and living as long as
// the process.
Ccdr_store &CdrViewerStore();

// Readies the viewer's own store for a run, before its first CdrDbOpen:
// the memory it may hold (0: Ccdr_store::defaultMemoryBudget()), and the
// directory it goes on in past that (CdrStoreTempDir), cleared of what a
// viewer that died left there.
void CdrSetUpViewerStore(int64_t memoryBudget);
// That directory; empty before CdrSetUpViewerStore, or when the engine's
// own serves.
const std::string &CdrViewerStoreTempDir();

// The database of the viewer's own store, opened by CdrDbOpen.
extern Clocal_db *cdr_db;

// Starts the viewer's own store over on a new, empty database.
void CdrDbOpen();
// Empties the viewer's tbl_cdr, making it again when it is gone.
void CdrDbDeleteAll();
// 0 stored, 1 the insert failed, 4 no record or not valid, 11 prepare failed.
int CdrDbInsert(const Ccdr_record *record);
// Fills record from the current row of a select of all tbl_cdr columns.
int CdrDbReadRow(Cdb_query *query, Ccdr_record *record);
// Fills only the caller and called number of record, as CdrDbReadRow reads
// them, from the current row's columns `caller` and `called`: all that
// isValid() asks, the row's times not parsed.
void CdrDbReadNumbers(Cdb_query *query, unsigned caller, unsigned called, Ccdr_record *record);
// The record a store gives back for this one, without a store: what a
// stream of records writes to be byte-equal to Save as of a store that
// holds them (no fee, flags as the stored values have them, an address
// of blanks gone).
Ccdr_record CdrStoredRecord(const Ccdr_record &record);
