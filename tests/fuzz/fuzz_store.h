// What every fuzz target of the store shares, without Qt: the check that
// stops a run, and a small store whose statements the engine cuts short.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "local_db_engine.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"

// Stops the run: libFuzzer keeps the input that got here.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

inline int fuzzStoredRows()
{
    Cdb_query query(cdr_db);
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int>(query.getRowU32Val(0));
}

// Call i of a small made-up day.
inline Ccdr_record fuzzSampleRecord(int i)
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

// A statement may run for ever ("with recursive" without an end) or make a
// result of millions of rows; the console runs what it is given, as long
// as it takes. Here the engine calls progress every stepsPerCall steps, and
// a non-zero answer interrupts the statement as the user would (a null
// progress: none).
//
// A new store holding five calls, put straight into it.
inline void fuzzNewStore(int stepsPerCall, int (*progress)(void *))
{
    CdrDbOpen();
    FUZZ_CHECK(cdr_db && cdr_db->isOpen());
    sqlite3 *db = Clocal_db_engine::handle(*cdr_db);
    // No text or blob longer than a megabyte: "select zeroblob(1e9)" is not
    // what this is looking for.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_progress_handler(db, stepsPerCall, progress, nullptr);
    for (int i = 0; i < 5; ++i) {
        const Ccdr_record record = fuzzSampleRecord(i);
        FUZZ_CHECK(CdrDbInsert(&record) == 0);
    }
}

// No statement can turn extension loading on.
inline bool fuzzExtensionLoadingOff()
{
    int loading = -1;
    return sqlite3_db_config(Clocal_db_engine::handle(*cdr_db), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1,
                             &loading) == SQLITE_OK &&
           loading == 0;
}
