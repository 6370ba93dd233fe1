// What the SQL console runs, without its window: the typed text planned
// into statements, each run on the store, then the store's own commands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local_db_engine.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/sql_runner.h"
#include "zub3/zub_str.h"

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace {

// Every input gets a budget of the engine's steps, after which the
// statement is interrupted: "with recursive" without an end runs for ever.
int g_callsLeft = 0;

int progress(void *)
{
    return --g_callsLeft < 0 ? 1 : 0;
}

Ccdr_record sampleRecord(int i)
{
    Ccdr_record record;
    record.reset();
    record.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME;
    record.direction = static_cast<uint32_t>(i % 3);
    record.duration = static_cast<uint32_t>(i * 17);
    record.setup_time = 1774746000 + i * 3600;
    std::snprintf(record.caller_number, sizeof record.caller_number, "0301%d", 1000 + i);
    std::snprintf(record.called_number, sizeof record.called_number, "90%d", i % 2);
    return record;
}

int storedRows()
{
    Cdb_query query(cdr_db);
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int>(query.getRowU32Val(0));
}

// Statements that may leave a table the viewer's inserts cannot fill (one
// of another shape, a trigger, a temporary table in front of it, a pragma
// making the store read-only): after them, only "no crash" is asked for.
bool reshapesStore(const std::string &typed)
{
    std::string lower(typed);
    for (char &c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char *word : {"create", "alter", "pragma", "trigger", "temp", "attach"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Statements that write files (attach, vacuum into) write them here.
    char dir[] = "/tmp/tallix-sql-runner-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    FUZZ_CHECK(chdir(dir) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CdrDbOpen();
    FUZZ_CHECK(cdr_db && cdr_db->isOpen());
    sqlite3 *db = Clocal_db_engine::handle(*cdr_db);
    // No text or blob longer than a megabyte: "select zeroblob(1e9)" is not
    // what this is looking for.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_progress_handler(db, 100, progress, nullptr);
    g_callsLeft = 1 << 30;
    for (int i = 0; i < 5; ++i) {
        const Ccdr_record record = sampleRecord(i);
        FUZZ_CHECK(CdrDbInsert(&record) == 0);
    }

    g_callsLeft = 2000;
    const std::string typed(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> statements;
    std::string refusal;
    switch (SqlPlanInput(typed, statements, refusal)) {
    case SQL_INPUT_EMPTY:
        FUZZ_CHECK(statements.empty() && refusal.empty());
        break;
    case SQL_INPUT_REFUSED:
        // Refused is refused: nothing to run, and a reason to show.
        FUZZ_CHECK(statements.empty() && !refusal.empty());
        FUZZ_CHECK(typed.size() > static_cast<size_t>(kSqlTextLimit) || typed.find('\0') != std::string::npos);
        break;
    case SQL_INPUT_RUN:
        FUZZ_CHECK(!statements.empty() && refusal.empty());
        for (size_t i = 0; i < statements.size() && i < 8; ++i) {
            if (ZubStrIsBlank(statements[i].c_str()) == ZUB_TRUE)
                continue;
            std::string result;
            const bool ok = SqlRunStatement(cdr_db, statements[i].c_str(), result);
            // Success or failure, the console always has something to show.
            FUZZ_CHECK(!result.empty());
            if (!ok)
                break;
        }
        break;
    }

    // No statement can turn extension loading on.
    int loading = -1;
    FUZZ_CHECK(sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &loading) == SQLITE_OK &&
               loading == 0);

    // Whatever the statements did to the store, Open's way of filling it
    // still stores every record.
    g_callsLeft = 1 << 30;
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    CdrDbDeleteAll();
    CdrDbBeginBulkLoad(true);
    for (int i = 0; i < 3; ++i) {
        const Ccdr_record record = sampleRecord(i);
        CdrDbInsert(&record);
    }
    CdrDbEndBulkLoad();
    if (!reshapesStore(typed))
        FUZZ_CHECK(storedRows() == 3);

    delete cdr_db;
    cdr_db = nullptr;
    return 0;
}
