#include "stowix2/db_savepoint.h"

#include <sqlite3.h>

#include "stowix2/local_db.h"
#include "local_db_engine.h"

// A savepoint, not "begin": it opens a transaction when none is open, and
// otherwise nests inside the one the user began by hand, leaving it open
// when released. Nested savepoints of the same name release innermost first.
#define STOWIX2_SAVEPOINT_NAME "stowix2_batch"

Cdb_savepoint::Cdb_savepoint(Clocal_db *db) : m_db(db), m_active(false)
{
    if (!m_db || !m_db->isOpen())
        return;
    m_active = sqlite3_exec(Clocal_db_engine::handle(*m_db), "savepoint " STOWIX2_SAVEPOINT_NAME, nullptr, nullptr, nullptr) ==
               SQLITE_OK;
}

Cdb_savepoint::~Cdb_savepoint()
{
    if (!m_active)
        return;
    // A failure cannot be reported from here: either the savepoint is gone
    // already (the user ended the transaction inside it) or the commit was
    // refused, and then the changes stay pending in the open transaction.
    sqlite3_exec(Clocal_db_engine::handle(*m_db), "release " STOWIX2_SAVEPOINT_NAME, nullptr, nullptr, nullptr);
}
