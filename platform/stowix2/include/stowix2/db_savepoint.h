// A savepoint around a batch of statements: one commit for the batch, and
// it nests inside a transaction the user opened by hand.
#pragma once

class Clocal_db;

class Cdb_savepoint {
public:
    explicit Cdb_savepoint(Clocal_db *db);
    ~Cdb_savepoint(); // releases the savepoint
    Cdb_savepoint(const Cdb_savepoint &) = delete;
    Cdb_savepoint &operator=(const Cdb_savepoint &) = delete;

private:
    Clocal_db *m_db;
    bool m_active;
};
