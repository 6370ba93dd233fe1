#include "tallix/cdr_bulk_load.h"

#include "stowix2/db_query.h"
#include "tallix/cdr_store.h"
#include "zub3/zub_str.h"

namespace {

Ccdr_bulk_load *s_running = nullptr; // the innermost one

} // namespace

Ckept_insert *Ccdr_bulk_load::keptInsert()
{
    return s_running ? s_running->m_insert.get() : nullptr;
}

Ccdr_bulk_load::Ccdr_bulk_load(bool tableJustEmptied)
    : m_savepoint(cdr_db), m_insert(cdr_db ? new Ckept_insert(cdr_db) : nullptr), m_outer(s_running)
{
    s_running = this;
    if (!cdr_db || !tableJustEmptied)
        return;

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
            m_droppedIndexes.emplace_back(query.getRow(0), sql);
        }
    }
    for (const auto &index : m_droppedIndexes) {
        std::string quoted;
        for (char c : index.first)
            quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
        Cdb_query drop(cdr_db);
        drop.query(("drop index \"" + quoted + "\"").c_str());
    }
}

Ccdr_bulk_load::~Ccdr_bulk_load()
{
    s_running = m_outer;
    // Gone before the indexes are built, so that nothing of the load's own
    // is left open on the table.
    m_insert.reset();
    for (const auto &index : m_droppedIndexes) {
        Cdb_query create(cdr_db);
        create.query(index.second.c_str());
    }
}
