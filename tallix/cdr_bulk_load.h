// The inserts of one command as one unit of work in the store.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "stowix2/db_savepoint.h"

// While it lives, the inserts share one savepoint (one commit instead of one
// per row, and a transaction the user opened in the SQL console stays
// intact). Given an empty table, it also takes the table's indexes down and
// builds them again, with the same names and definitions, when it ends:
// building an index once over all rows is far cheaper than keeping it up
// row by row.
class Ccdr_bulk_load {
public:
    explicit Ccdr_bulk_load(bool tableJustEmptied);
    ~Ccdr_bulk_load();
    Ccdr_bulk_load(const Ccdr_bulk_load &) = delete;
    Ccdr_bulk_load &operator=(const Ccdr_bulk_load &) = delete;

private:
    Cdb_savepoint m_savepoint;
    std::vector<std::pair<std::string, std::string>> m_droppedIndexes; // name, create statement
};
