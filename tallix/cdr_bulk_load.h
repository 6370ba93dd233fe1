// The inserts of one command as one unit of work in the store.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/db_savepoint.h"
#include "tallix/cdr_store.h"

class Clocal_db;

// A statement compiled once for all the records of one command: CdrDbInsert
// compiles it on first use and from then on binds by position, the texts in
// place from the copies here, which live as long as the statement.
struct Ckept_insert {
    enum { MAX_PARAMS = 16, TIME_TEXT = 32 };
    explicit Ckept_insert(Clocal_db *database) : db(database), query(database) {}

    Clocal_db *db;
    Ccdr_record record;
    char times[4][TIME_TEXT] = {};
    Cdb_query query; // after the texts: released before them
    int state = 0;   // 0 not compiled yet, 1 compiled, -1 would not compile
    int params[MAX_PARAMS] = {};
};

// While it lives, the inserts share one savepoint (one commit instead of one
// per row, and a transaction the user opened in the SQL console stays
// intact) and one compiled insert statement. Given an empty table, it also
// takes the table's indexes down and builds them again, with the same names
// and definitions, when it ends: building an index once over all rows is far
// cheaper than keeping it up row by row.
class Ccdr_bulk_load {
public:
    explicit Ccdr_bulk_load(bool tableJustEmptied);
    ~Ccdr_bulk_load();
    Ccdr_bulk_load(const Ccdr_bulk_load &) = delete;
    Ccdr_bulk_load &operator=(const Ccdr_bulk_load &) = delete;

    // The innermost running bulk load's insert statement; null when none runs.
    static Ckept_insert *keptInsert();

private:
    Cdb_savepoint m_savepoint;
    std::vector<std::pair<std::string, std::string>> m_droppedIndexes; // name, create statement
    std::unique_ptr<Ckept_insert> m_insert;
    Ccdr_bulk_load *m_outer;
};
