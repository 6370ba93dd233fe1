// One SQL database, opened for the life of the object.
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class Clocal_db {
public:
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
