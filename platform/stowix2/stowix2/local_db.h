// One SQL database, opened for the life of the object.
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One thread at a time: the connection is opened without its own locking.
// Every Cdb_query on it must be gone before it is destroyed.
class Clocal_db {
public:
    // How many compiled statements are kept at most; the one used least
    // recently goes first.
    enum { KEPT_STATEMENTS = 16 };

    // ":memory:" gives a new, empty database held in memory.
    explicit Clocal_db(const char *name);
    virtual ~Clocal_db();
    Clocal_db(const Clocal_db &) = delete;
    Clocal_db &operator=(const Clocal_db &) = delete;

    bool isOpen() const;
    sqlite3 *handle() const;

    // Compiled statements are kept by their text so that a statement run
    // once per record is compiled once. take() hands out a reset statement
    // (null when none is kept); give() takes one back, or finalizes it.
    sqlite3_stmt *take(const char *sql);
    void give(const char *sql, sqlite3_stmt *stmt);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
